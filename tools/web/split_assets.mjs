// Splits the built resources for the browser build's two downloads: FIRST
// holds everything but the pictures a player meets later (every language's
// pictures of the lessons and the first levels stay, and English, the
// language of a browser that names none, keeps all of its own); LATER holds
// those pictures, which the page loads once the game runs. Files are
// hard-linked where the file system allows.
//
//   node tools/web/split_assets.mjs ASSETS FIRST LATER
import { copyFileSync, linkSync, mkdirSync, readFileSync, readdirSync, rmSync, statSync } from "node:fs";
import { dirname, join, relative } from "node:path";

const FIRST_LEVELS = 10;  // lessons and levels up to this one, in every language
const [assets, first, later] = process.argv.slice(2);
const manifest = JSON.parse(readFileSync(join(assets, "manifest.json"), "utf8"));
const pictures = new Set();
const soon = new Set();
for (const [key, file] of Object.entries(manifest)) {
  const m = key.match(/^Localization\/Images\/([^/]+)\/image_(-?\d+)_\d+$/);
  if (!m) continue;
  pictures.add(file);
  if (m[1] === "English" || Number(m[2]) <= FIRST_LEVELS) soon.add(file);
}

const place = (from, to) => {
  mkdirSync(dirname(to), { recursive: true });
  try {
    linkSync(from, to);
  } catch {
    copyFileSync(from, to);
  }
};
rmSync(first, { recursive: true, force: true });
rmSync(later, { recursive: true, force: true });
mkdirSync(later, { recursive: true });
const walk = (folder) => {
  for (const name of readdirSync(folder)) {
    const path = join(folder, name);
    if (statSync(path).isDirectory()) {
      walk(path);
      continue;
    }
    const file = relative(assets, path);
    place(path, join(pictures.has(file) && !soon.has(file) ? later : first, file));
  }
};
walk(assets);
console.log(`split_assets: ${soon.size} pictures in the first download, ${pictures.size - soon.size} later`);
