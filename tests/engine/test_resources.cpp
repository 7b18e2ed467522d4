// Resources through the manifest, decoding failures, and silent audio.
#include <SDL.h>
#include <SDL_image.h>

#include <filesystem>
#include <fstream>

#include "engine/audio.h"
#include "engine/render/texture.h"
#include "engine/resources.h"
#include "platform/log.h"
#include "test_ui_fixture.h"

using namespace engine;
namespace fs = std::filesystem;

// A small asset folder is written anew before a test runs, and its manifest maps resource paths to
// those files, so the expected pixels, letters and clip length all follow from this fixture. Tests
// then ask Resources for a path and check the object, the shared instance or the null that comes
// back. The log sink is installed after the root is set, so `log` starts with what the test's own
// calls report. The sink captures the fixture, so TearDown removes it before the fixture is
// destroyed.
class ResourcesTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // AssetsDir also copies the fonts beside this subfolder, which is where the manifest's
    // "../fonts" entry leads.
    dir = uitest::AssetsDir() / "resources";
    fs::create_directories(dir / "sprites");
    // A 2x2 PNG written through SDL.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 2, 2, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 10, 200, 30, 255));
    ASSERT_EQ(IMG_SavePNG(s, (dir / "sprites/flag.png").string().c_str()), 0);
    SDL_FreeSurface(s);
    // The text starts with the three bytes of the UTF-8 byte-order mark, which LoadText is
    // expected to drop. The last escape ends at \xBF because K is not a hexadecimal digit.
    std::ofstream(dir / "English.csv", std::ios::binary) << "\xEF\xBB\xBFKey,English\nPLAY,Play\n";
    std::ofstream(dir / "notes.txt") << "not a picture";
    WriteWav(dir / "letter.wav", 0.25);
    // Two keys share one picture for the load-once test, one key calls a text file a picture, and
    // one names a file that is not written here.
    std::ofstream(dir / "manifest.json") << R"({
      "Sprites/Settings/Flags/en": "sprites/flag.png",
      "Sprites/Settings/Flags/gb": "sprites/flag.png",
      "Localization/English": "English.csv",
      "Broken/Picture": "notes.txt",
      "Gone/File": "missing.png",
      "Sounds/LetterSound": "letter.wav",
      "Fonts/Regular": "../fonts/DejaVuSans.ttf"
    })";
    // The temporary stream above closed at the end of its statement, so the manifest is complete
    // on disk before it is read.
    ASSERT_TRUE(Resources::SetRoot(dir.string()));
    platform::Log::SetSink([this](platform::LogLevel, std::string_view line) { log.emplace_back(line); });
  }
  void TearDown() override {
    platform::Log::SetSink(nullptr);
    Resources::Clear();
    EngineTest::TearDown();
  }
  // Writes a 44-byte header and then silent 16-bit mono samples. For 0.25 seconds at 8000 Hz that
  // is 2000 samples, or 4000 bytes. The integers go out in the host's byte order, so the file is
  // valid only from a little-endian machine.
  static void WriteWav(const fs::path& path, double seconds) {
    const uint32_t rate = 8000, samples = static_cast<uint32_t>(rate * seconds), bytes = samples * 2;
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out << "RIFF";
    // The RIFF size leaves out its own first 8 bytes, so it is the other 36 header bytes plus the
    // data: 4036 for the 0.25 second clip.
    u32(36 + bytes);
    out << "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out << "data";
    u32(bytes);
    std::string silence(bytes, '\0');
    out << silence;
  }
  fs::path dir;
  std::vector<std::string> log;
};

TEST_F(ResourcesTest, TwoPathsToOneFileLoadItOnce) {
  auto en = Resources::LoadSprite("Sprites/Settings/Flags/en");
  auto gb = Resources::LoadSprite("Sprites/Settings/Flags/gb");
  ASSERT_TRUE(en);
  EXPECT_EQ(en.get(), gb.get());
  // The texture asked for by the second path is the one inside the first path's sprite, so the
  // single file read below covers three loads.
  EXPECT_EQ(Resources::LoadTexture("Sprites/Settings/Flags/gb").get(), en->texture.get());
  EXPECT_EQ(Resources::fileReads(), 1);
  EXPECT_EQ(en->texture->width(), 2);
  EXPECT_EQ(en->texture->GetPixel(1, 1), (Color32{10, 200, 30, 255}));
}

TEST_F(ResourcesTest, TextBytesAndFonts) {
  auto text = Resources::LoadText("Localization/English");
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "Key,English\nPLAY,Play\n") << "without the byte-order mark";
  EXPECT_TRUE(Resources::Exists("Localization/English"));
  // Paths are compared with their case, although the two differ in just one letter.
  EXPECT_FALSE(Resources::Exists("Localization/english"));
  auto font = Resources::LoadFont("Fonts/Regular", 32);
  ASSERT_TRUE(font);
  EXPECT_EQ(Resources::LoadFont("Fonts/Regular", 32).get(), font.get());
  EXPECT_GT(font->Measure("İığş Привет"), font->Measure("İığş"));
}

TEST_F(ResourcesTest, MissingAndBrokenResourcesGiveNullAndALogLine) {
  EXPECT_FALSE(Resources::LoadTexture("Sprites/Nothing"));
  EXPECT_FALSE(Resources::LoadText("Sprites/Nothing"));
  // Two loads of different kinds failed on the same path, yet the second adds no line.
  ASSERT_EQ(log.size(), 1u) << "one line per missing path";
  EXPECT_NE(log[0].find("Sprites/Nothing"), std::string::npos);
  log.clear();
  EXPECT_FALSE(Resources::LoadTexture("Broken/Picture"));
  EXPECT_FALSE(log.empty());
  EXPECT_FALSE(Resources::LoadSprite("Broken/Picture"));
  // This path is in the manifest, but its file does not exist, which also has to end in null.
  EXPECT_FALSE(Resources::LoadBytes("Gone/File"));
  EXPECT_TRUE(Resources::LoadText("Broken/Picture")) << "the file is still text";

  std::string error;
  const std::string junk = "GIF? no, just words";
  EXPECT_FALSE(Texture::FromBytes(junk.data(), junk.size(), &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(Texture::FromBytes(nullptr, 0));
  auto t = Texture::Solid(3, 3, {1, 2, 3, 255});
  EXPECT_FALSE(t->LoadImage(junk.data(), junk.size()));
  EXPECT_EQ(t->width(), 3) << "a failed load keeps the texture";

  // A manifest that fails to parse makes SetRoot fail, and paths known from the earlier root no
  // longer resolve.
  std::ofstream(dir / "manifest.json") << "{ not json";
  EXPECT_FALSE(Resources::SetRoot(dir.string()));
  EXPECT_FALSE(Resources::Exists("Localization/English"));
}

TEST_F(ResourcesTest, SilentAudioKeepsThePlayingState) {
  EXPECT_FALSE(Audio::Init(false));  // silent by choice
  auto clip = Resources::LoadAudioClip("Sounds/LetterSound");
  ASSERT_TRUE(clip);
  EXPECT_NEAR(clip->length(), 0.25, 1e-3);
  auto* source = GameObject::Create("Sound")->AddComponent<AudioSource>();
  source->clip = clip;
  EXPECT_FALSE(source->isPlaying());
  source->Play();
  EXPECT_TRUE(source->isPlaying());
  // The clip lasts 0.25 seconds: after one step of 0.1 it still plays, and after three, at 0.3, it
  // has ended.
  Frame(0.1);
  EXPECT_TRUE(source->isPlaying());
  Frame(0.1);
  Frame(0.1);
  EXPECT_FALSE(source->isPlaying()) << "ended after the clip's length";
  source->loop = true;
  source->Play();
  // One second is four times the clip's length, so only looping can keep it playing.
  Frame(1);
  EXPECT_TRUE(source->isPlaying());
  source->Stop();
  EXPECT_FALSE(source->isPlaying());
  source->PlayOneShot(clip);
  source->PlayOneShot(nullptr);
  EXPECT_FALSE(source->isPlaying()) << "one-shots do not change the source";
}
