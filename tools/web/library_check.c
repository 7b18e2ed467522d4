/* Links and runs every library of the browser build once: SDL2 draws,
 * SDL2_ttf shapes a line through HarfBuzz and FreeType, SDL2_image decodes a
 * PNG and a JPEG, SQLite answers a query. Prints one line per
 * check and "library check: N passed, M failed" at the end, and shows the
 * same on the canvas. The pictures are written here by the same libraries
 * and read back, so the check needs no files but the font. */
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>
#include <sqlite3.h>
#include <stdio.h>
#include <string.h>

static int passed, failed;
static char lines[16][128];
static int line_count;

static void check(const char* what, int ok) {
  ok ? ++passed : ++failed;
  snprintf(lines[line_count++ % 16], sizeof lines[0], "%s %s", ok ? "ok  " : "FAIL", what);
  printf("%s %s\n", ok ? "ok  " : "FAIL", what);
}

/* Writes a 64x48 picture with `save` and reads it back with IMG_Load. */
static int round_trip(const char* path, int (*save)(SDL_Surface*, const char*)) {
  SDL_Surface* made = SDL_CreateRGBSurfaceWithFormat(0, 64, 48, 32, SDL_PIXELFORMAT_RGBA32);
  if (!made) return 0;
  SDL_FillRect(made, NULL, SDL_MapRGBA(made->format, 200, 120, 40, 255));
  int ok = save(made, path) == 0;
  SDL_FreeSurface(made);
  SDL_Surface* read = ok ? IMG_Load(path) : NULL;
  ok = read && read->w == 64 && read->h == 48;
  SDL_FreeSurface(read);
  return ok;
}

static int save_png(SDL_Surface* s, const char* path) { return IMG_SavePNG(s, path); }
static int save_jpg(SDL_Surface* s, const char* path) { return IMG_SaveJPG(s, path, 90); }

static int sqlite_answers(void) {
  sqlite3* db = NULL;
  sqlite3_stmt* st = NULL;
  int ok = sqlite3_open(":memory:", &db) == SQLITE_OK &&
           sqlite3_prepare_v2(db, "SELECT upper('pictora') || (41 + 1)", -1, &st, NULL) == SQLITE_OK &&
           sqlite3_step(st) == SQLITE_ROW && strcmp((const char*)sqlite3_column_text(st, 0), "PICTORA42") == 0;
  sqlite3_finalize(st);
  sqlite3_close(db);
  return ok;
}

int main(int argc, char** argv) {
  const char* font_path = argc > 1 ? argv[1] : "/check/font.ttf";
  check("SDL video", SDL_Init(SDL_INIT_VIDEO) == 0);
  SDL_Window* window = SDL_CreateWindow("library check", 0, 0, 390, 420, 0);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : NULL;
  check("SDL window and renderer", renderer != NULL);
  check("SDL_ttf", TTF_Init() == 0);
  TTF_Font* font = TTF_OpenFont(font_path, 20);
  check("FreeType opens the font", font != NULL);
  check("HarfBuzz shapes", font && TTF_SetFontDirection(font, TTF_DIRECTION_LTR) == 0);
  const int formats = IMG_INIT_PNG | IMG_INIT_JPG;
  check("SDL2_image with libpng and libjpeg", (IMG_Init(formats) & formats) == formats);
  check("PNG written and read", round_trip("/tmp/check.png", save_png));
  check("JPEG written and read", round_trip("/tmp/check.jpg", save_jpg));
  check("SDL2_mixer", Mix_Linked_Version()->major == 2);
  check("SQLite", sqlite_answers());
  snprintf(lines[line_count++ % 16], sizeof lines[0], "library check: %d passed, %d failed", passed, failed);
  printf("library check: %d passed, %d failed\n", passed, failed);

  if (renderer) {
    SDL_SetRenderDrawColor(renderer, 24, 32, 48, 255);
    SDL_RenderClear(renderer);
    const SDL_Color white = {255, 255, 255, 255};
    for (int i = 0; font && i < line_count; ++i) {
      SDL_Surface* text = TTF_RenderUTF8_Blended(font, lines[i], white);
      SDL_Texture* t = text ? SDL_CreateTextureFromSurface(renderer, text) : NULL;
      if (t) {
        SDL_Rect at = {12, 12 + i * 28, text->w, text->h};
        SDL_RenderCopy(renderer, t, NULL, &at);
        SDL_DestroyTexture(t);
      }
      SDL_FreeSurface(text);
    }
    SDL_RenderPresent(renderer);
  }
  return failed ? 1 : 0;
}
