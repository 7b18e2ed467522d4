#!/usr/bin/env node
'use strict';
// The content pipeline: turns the committed sources under assets/ into the
// game's resource folder and the backend's content folder.
//
//   node build.js --node-modules DIR --out DIR --content DIR --cache DIR --fonts DIR [--icons DIR] [--jobs N]
//   node build.js --node-modules DIR --contact-sheets DIR [--levels-from N]
//   node build.js --write-word-table     (regenerates assets/WordsLocalization.csv)
//
// Same sources give the same bytes. Files are only written when their
// content changes, and pictures already rendered into the cache are kept.
const fs = require('fs');
const os = require('os');
const path = require('path');
const { Worker } = require('worker_threads');
const { parseCsv, writeCsv, readLanguages, readAlphabets, decoyAlphabet } = require('./lib-content');
const { loadArt } = require('./lib-emoji');
const { validateSources, validateOutput, REQUIRED_KEYS, BUILT_IN_LEVELS } = require('./lib-validate');
const { SOUNDS, wav } = require('./lib-sounds');
const render = require('./lib-render');

const args = process.argv.slice(2);
const arg = (name, def) => { const i = args.indexOf(name); return i >= 0 ? args[i + 1] : def; };
const SRC = path.resolve(arg('--src', path.join(__dirname, '..', '..', 'assets')));

function fail(lines) {
  for (const l of lines) console.error(`pictora_assets: ${l}`);
  process.exit(1);
}

function readRows(file) {
  return parseCsv(fs.readFileSync(file, 'utf8')).slice(1).filter((r) => r.length >= 2 && r[0] !== '');
}

function loadContent() {
  const languages = readLanguages(SRC);
  for (const l of languages) {
    l.levels = readRows(path.join(SRC, 'levels', `${l.code}.csv`)).map((r) => ({ level: Number(r[0]), word: r[1], pics: r.slice(2, 6) }));
    l.daily = readRows(path.join(SRC, 'daily', `${l.code}.csv`)).map((r) => ({ id: Number(r[0]), word: r[1], pics: r.slice(2, 6) }));
  }
  return languages;
}

// The word table: a header of language names, one row per level number,
// column 0 the number, an empty cell where a language lacks the level.
function wordTable(languages) {
  const numbers = [...new Set(languages.flatMap((l) => l.levels.map((v) => v.level)))].sort((a, b) => a - b);
  const rows = [['level', ...languages.map((l) => l.name)]];
  const byLang = languages.map((l) => new Map(l.levels.map((v) => [v.level, v.word])));
  for (const n of numbers) rows.push([String(n), ...byLang.map((m) => m.get(n) || '')]);
  return writeCsv(rows);
}

if (args.includes('--write-word-table')) {
  const text = wordTable(loadContent());
  render.writeIfChanged(path.join(SRC, 'WordsLocalization.csv'), text);
  console.log('assets/WordsLocalization.csv written');
  process.exit(0);
}

const NODE_MODULES = path.resolve(arg('--node-modules', ''));
const ART = loadArt(NODE_MODULES);
render.load(NODE_MODULES);
// A picture cell (an emoji, or "<set>:<emoji>") -> its SVG text and the name
// of its rendered file (one file per drawing, however many levels show it).
const svgOf = (cell) => ART.find(cell).svg();
const fileNameOf = (cell) => ART.find(cell).file;

const FLAGS = { ru: '🇷🇺', en: '🇬🇧', de: '🇩🇪', fr: '🇫🇷', es: '🇪🇸', pt: '🇵🇹', it: '🇮🇹', ind: '🇮🇩', fin: '🇫🇮', se: '🇸🇪', pl: '🇵🇱', tr: '🇹🇷', no: '🇳🇴' };
// Sprite resource -> emoji or a drawn SVG of sprites/.
const SPRITES = {
  'Sprites/Settings/active-star': { emoji: '⭐' },
  'Sprites/Settings/non-active-star': { drawn: 'non-active-star' },
  'Sprites/UI/coin': { drawn: 'coin' },  // the emoji's coin carries a bank building
  'Sprites/UI/bulb': { emoji: '💡' },
  // The two hint kinds, as their achievements show them.
  'Sprites/UI/hint-reveal': { emoji: '🔍' },
  'Sprites/UI/hint-remove': { emoji: '✂️' },
  'Sprites/UI/gear': { drawn: 'gear' },  // white: the emoji's grey is lost on indigo
  'Sprites/UI/trophy': { emoji: '🏆' },
  'Sprites/UI/calendar': { emoji: '🗓' },
  'Sprites/UI/podium': { drawn: 'podium' },
  'Sprites/UI/video': { emoji: '🎬' },
  'Sprites/UI/chest': { drawn: 'chest' },
  'Sprites/UI/chest-open': { drawn: 'chest-open' },
  'Sprites/UI/hand': { emoji: '👆' },
  'Sprites/UI/back': { drawn: 'back' },
  'Sprites/UI/reset': { drawn: 'reset' },
  'Sprites/UI/close': { drawn: 'close' },
  'Sprites/UI/sound': { emoji: '🔊' },
  'Sprites/UI/music': { emoji: '🎵' },
  'Sprites/UI/logo': { drawn: 'logo', whole: true },
  'Sprites/UI/lock': { emoji: '🔒' },
  'Sprites/UI/download': { emoji: '📥' },
  'Sprites/UI/no-network': { drawn: 'no-network' },
  'Sprites/UI/check': { drawn: 'check' },
  'Sprites/UI/star': { emoji: '⭐' },
  // The achievements' own pictures, by id.
  'Sprites/Achievements/2': { emoji: '📅' },
  'Sprites/Achievements/3': { emoji: '🔥' },
  'Sprites/Achievements/4': { emoji: '🧩' },
  'Sprites/Achievements/5': { emoji: '🎯' },
  'Sprites/Achievements/7': { emoji: '💡' },
  'Sprites/Achievements/8': { emoji: '🔍' },
  'Sprites/Achievements/9': { emoji: '✂️' },
  'Sprites/Achievements/10': { emoji: '💰' },
  'Sprites/Achievements/11': { emoji: '🏦' },
};
const SPRITE_SIZE = 256;
const FLAG_SIZE = 128;
// The desktop icon's sizes in the hicolor theme.
const ICON_SIZES = [16, 22, 24, 32, 48, 64, 128, 256, 512];

async function renderPictures(emojis, cacheDir, jobs) {
  const todo = [];
  for (const e of emojis) {
    const name = fileNameOf(e);
    const out = path.join(cacheDir, 'pictures', `${name}.jpg`);
    if (!fs.existsSync(out)) todo.push({ svg: svgOf(e), out, name });
  }
  fs.mkdirSync(path.join(cacheDir, 'pictures'), { recursive: true });
  const n = Math.max(1, Math.min(jobs, Math.ceil(todo.length / 50)));
  const shares = Array.from({ length: n }, () => []);
  todo.forEach((j, i) => shares[i % n].push(j));
  await Promise.all(shares.filter((s) => s.length).map((share) => new Promise((resolve, reject) => {
    const w = new Worker(path.join(__dirname, 'render-worker.js'), { workerData: { nodeModules: NODE_MODULES, jobs: share } });
    w.on('message', resolve);
    w.on('error', reject);
    w.on('exit', (code) => { if (code !== 0) reject(new Error(`render worker exited with ${code}`)); });
  })));
  return todo.length;
}

// Makes dir hold exactly the files of `want` (name -> source file), as
// hard links to the rendered pictures where the file system allows.
function syncDir(dir, want) {
  fs.mkdirSync(dir, { recursive: true });
  for (const f of fs.readdirSync(dir)) {
    if (!want.has(f)) fs.rmSync(path.join(dir, f), { recursive: true, force: true });
  }
  for (const [f, src] of want) {
    const dst = path.join(dir, f);
    const s = fs.statSync(src);
    if (fs.existsSync(dst)) {
      const d = fs.statSync(dst);
      if (d.ino === s.ino && d.dev === s.dev) continue;
      if (d.size === s.size && fs.readFileSync(dst).equals(fs.readFileSync(src))) continue;
      fs.rmSync(dst);
    }
    try { fs.linkSync(src, dst); } catch { fs.copyFileSync(src, dst); }
  }
}

// The alphabet table the game ships: per language the letters its pools draw
// decoys from, weighted by the answers (every answer's letters stay in it,
// since the game refuses a word with a letter outside its alphabet).
function shippedAlphabets(languages) {
  const alphabets = readAlphabets(SRC);
  const decoys = languages.map((l) => decoyAlphabet(alphabets[l.name], [...l.levels, ...l.daily].map((v) => v.word)));
  return writeCsv([['alphabet', ...languages.map((l) => l.name)], ['letters', ...decoys]]);
}

function requiredPaths(languages) {
  const p = ['Localization/WordsLocalization', 'Localization/Alphabets', 'Fonts/Regular', 'Fonts/Bold', 'Text/Credits'];
  for (const l of languages) {
    p.push(`Localization/${l.name}`, `Sprites/Settings/Flags/${l.code}`);
    for (const v of l.levels) {
      if (v.level > BUILT_IN_LEVELS) continue;
      for (let i = 0; i < 4; i++) p.push(`Localization/Images/${l.name}/image_${v.level}_${i}`);
    }
  }
  p.push(...Object.keys(SPRITES), ...Object.keys(SOUNDS).map((s) => `Sounds/${s}`));
  return p;
}

async function build() {
  const OUT = path.resolve(arg('--out'));
  const CONTENT = path.resolve(arg('--content'));
  const CACHE = path.resolve(arg('--cache'));
  const FONTS = path.resolve(arg('--fonts', '/usr/share/fonts/truetype/dejavu'));
  const JOBS = Number(arg('--jobs', Math.min(4, os.availableParallelism ? os.availableParallelism() : os.cpus().length)));

  const errors = validateSources(SRC, ART);
  if (errors.length) fail(errors);
  const languages = loadContent();

  const table = wordTable(languages);
  const committed = fs.readFileSync(path.join(SRC, 'WordsLocalization.csv'), 'utf8');
  if (committed !== table) {
    fail(['assets/WordsLocalization.csv does not match the level lists; run `node tools/assets/build.js --write-word-table` and review the diff (a published level keeps its word)']);
  }

  const manifest = {};
  const emojis = new Set();
  for (const l of languages) for (const v of [...l.levels, ...l.daily]) v.pics.forEach((e) => emojis.add(e));
  const rendered = await renderPictures([...emojis].sort(), CACHE, JOBS);
  const cached = (e) => path.join(CACHE, 'pictures', `${fileNameOf(e)}.jpg`);

  // Built-in pictures: levels -1 to 100, one file per emoji.
  const builtIn = new Map();
  for (const l of languages) {
    for (const v of l.levels) {
      if (v.level > BUILT_IN_LEVELS) continue;
      v.pics.forEach((e, i) => {
        builtIn.set(`${fileNameOf(e)}.jpg`, cached(e));
        manifest[`Localization/Images/${l.name}/image_${v.level}_${i}`] = `pictures/${fileNameOf(e)}.jpg`;
      });
    }
  }
  syncDir(path.join(OUT, 'pictures'), builtIn);

  // Text resources.
  const text = path.join(OUT, 'text');
  fs.mkdirSync(text, { recursive: true });
  render.writeIfChanged(path.join(text, 'WordsLocalization.csv'), table);
  manifest['Localization/WordsLocalization'] = 'text/WordsLocalization.csv';
  render.writeIfChanged(path.join(text, 'Alphabets.csv'), shippedAlphabets(languages));
  manifest['Localization/Alphabets'] = 'text/Alphabets.csv';
  for (const l of languages) {
    render.writeIfChanged(path.join(text, `${l.name}.csv`), fs.readFileSync(path.join(SRC, 'text', `${l.name}.csv`)));
    manifest[`Localization/${l.name}`] = `text/${l.name}.csv`;
  }
  render.writeIfChanged(path.join(text, 'CREDITS.md'), fs.readFileSync(path.join(SRC, 'CREDITS.md')));
  manifest['Text/Credits'] = 'text/CREDITS.md';
  // Every licence in full, beside the game's credits and the backend's content.
  const licences = new Map(fs.readdirSync(path.join(SRC, 'licenses')).sort().map((f) => [f, path.join(SRC, 'licenses', f)]));
  syncDir(path.join(text, 'licenses'), licences);
  for (const f of licences.keys()) manifest[`Text/Licenses/${f.replace(/\.txt$/, '')}`] = `text/licenses/${f}`;

  // Sprites.
  const bold = path.join(FONTS, 'DejaVuSans-Bold.ttf');
  for (const l of languages) {
    const out = `sprites/flags/${l.code}.png`;
    render.writeIfChanged(path.join(OUT, out), render.spritePng(svgOf(FLAGS[l.code]), FLAG_SIZE));
    manifest[`Sprites/Settings/Flags/${l.code}`] = out;
  }
  for (const [res, s] of Object.entries(SPRITES)) {
    const out = `sprites/${res.split('/').slice(1).join('/').toLowerCase()}.png`;
    const svg = s.emoji ? svgOf(s.emoji) : fs.readFileSync(path.join(__dirname, 'sprites', `${s.drawn}.svg`), 'utf8');
    const png = s.whole ? render.svgPng(svg, [bold]) : render.spritePng(svg, SPRITE_SIZE, [bold]);
    render.writeIfChanged(path.join(OUT, out), png);
    manifest[res] = out;
  }
  const ICONS = arg('--icons');
  if (ICONS) {
    const icon = fs.readFileSync(path.join(__dirname, 'sprites', 'icon.svg'), 'utf8');
    for (const n of ICON_SIZES) render.writeIfChanged(path.join(ICONS, 'hicolor', `${n}x${n}`, 'apps', 'pictora-quest.png'), render.spritePng(icon, n, [bold]));
  }

  // Sounds and fonts.
  for (const [name, [file, synth]] of Object.entries(SOUNDS)) {
    render.writeIfChanged(path.join(OUT, 'sounds', file), wav(synth()));
    manifest[`Sounds/${name}`] = `sounds/${file}`;
  }
  for (const [res, file] of [['Fonts/Regular', 'DejaVuSans.ttf'], ['Fonts/Bold', 'DejaVuSans-Bold.ttf']]) {
    const src = path.join(FONTS, file);
    if (!fs.existsSync(src)) fail([`font ${src} missing (Debian package fonts-dejavu-core)`]);
    render.writeIfChanged(path.join(OUT, 'fonts', file), fs.readFileSync(src));
    manifest[res] = `fonts/${file}`;
  }

  const sorted = {};
  for (const k of Object.keys(manifest).sort()) sorted[k] = manifest[k];
  render.writeIfChanged(path.join(OUT, 'manifest.json'), JSON.stringify(sorted, null, 1) + '\n');

  // The backend's copy.
  render.writeIfChanged(path.join(CONTENT, 'languages.csv'), writeCsv([['code', 'name'], ...languages.map((l) => [l.code, l.name])]));
  render.writeIfChanged(path.join(CONTENT, 'WordsLocalization.csv'), table);
  // The letters the game's pools draw from: the console checks new words by them.
  render.writeIfChanged(path.join(CONTENT, 'alphabets.csv'), shippedAlphabets(languages));
  syncDir(path.join(CONTENT, 'licenses'), licences);
  render.writeIfChanged(path.join(CONTENT, 'CREDITS.md'), fs.readFileSync(path.join(SRC, 'CREDITS.md')));
  const wantLangs = new Set(languages.map((l) => l.code));
  for (const sub of ['images', 'daily']) {
    fs.mkdirSync(path.join(CONTENT, sub), { recursive: true });
    for (const d of fs.readdirSync(path.join(CONTENT, sub))) if (!wantLangs.has(d)) fs.rmSync(path.join(CONTENT, sub, d), { recursive: true });
  }
  for (const l of languages) {
    const imgs = new Map();
    for (const v of l.levels) if (v.level > BUILT_IN_LEVELS) v.pics.forEach((e, i) => imgs.set(`image_${v.level}_${i}.jpg`, cached(e)));
    syncDir(path.join(CONTENT, 'images', l.code), imgs);
    const daily = new Map();
    for (const v of l.daily) v.pics.forEach((e, i) => daily.set(`${v.id}_${i}.jpg`, cached(e)));
    const poolDir = path.join(CONTENT, 'daily', l.code);
    const poolCsv = path.join(poolDir, 'pool.csv');
    fs.mkdirSync(poolDir, { recursive: true });
    render.writeIfChanged(poolCsv, writeCsv([['id', 'word'], ...l.daily.map((v) => [String(v.id), v.word])]));
    daily.set('pool.csv', poolCsv);
    syncDir(poolDir, daily);
  }

  // Check what was built.
  const outErrors = validateOutput(OUT, languages, requiredPaths(languages));
  for (const f of fs.readdirSync(path.join(CACHE, 'pictures'))) {
    const size = fs.statSync(path.join(CACHE, 'pictures', f)).size;
    if (size >= 40 * 1024) outErrors.push(`picture ${f} is ${size} bytes, the limit is 40 KB`);
  }
  if (outErrors.length) fail(outErrors);
  console.log(`pictora_assets: ${languages.map((l) => `${l.code} ${l.levels.length - 2}+${l.daily.length}`).join(', ')}; ${emojis.size} pictures (${rendered} rendered now)`);
}

// One PNG per hundred levels per language, and one of the daily pool: the
// number, the word and the four pictures of each level, for review by eye.
function contactSheets() {
  const DIR = path.resolve(arg('--contact-sheets'));
  const FONTS = path.resolve(arg('--fonts', '/usr/share/fonts/truetype/dejavu'));
  const fonts = [path.join(FONTS, 'DejaVuSans.ttf'), path.join(FONTS, 'DejaVuSans-Bold.ttf')];
  const languages = loadContent();
  const COLS = 5;
  const THUMB = 70;
  const CW = THUMB * 4 + 30;
  const CH = THUMB + 44;
  const esc = (s) => String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;');
  // Many drawings share one document here: their ids (gradients) must not meet.
  const emojiSvg = (e) => render.prefixIds(svgOf(e), `${fileNameOf(e)}-`);
  // --levels-from N: one sheet per language of its levels from N on (the new
  // ones, for review), instead of the sheets of every level.
  const from = arg('--levels-from');
  let count = 0;
  for (const l of languages) {
    const groups = new Map();
    if (from) groups.set(`levels-from-${from}`, l.levels.filter((v) => v.level >= Number(from)).map((v) => ({ label: String(v.level), word: v.word, pics: v.pics })));
    for (const v of from ? [] : l.levels) {
      const g = v.level <= 100 ? 'levels-001-100' : `levels-${String(Math.floor((v.level - 1) / 100) * 100 + 1).padStart(3, '0')}-${Math.floor((v.level - 1) / 100) * 100 + 100}`;
      if (!groups.has(g)) groups.set(g, []);
      groups.get(g).push({ label: String(v.level), word: v.word, pics: v.pics });
    }
    if (!from) groups.set('daily', l.daily.map((v) => ({ label: `d${v.id}`, word: v.word, pics: v.pics })));
    for (const [g, items] of groups) {
      const rows = Math.ceil(items.length / COLS);
      const W = COLS * CW + 20;
      const H = rows * CH + 70;
      let svg = `<svg xmlns="http://www.w3.org/2000/svg" width="${W}" height="${H}" viewBox="0 0 ${W} ${H}"><rect width="${W}" height="${H}" fill="#2B2D6E"/>` +
        `<text x="20" y="42" font-family="DejaVu Sans" font-weight="bold" font-size="30" fill="#FFFFFF">${esc(l.name)} (${l.code}) ${g}</text>`;
      items.forEach((it, i) => {
        const x = 10 + (i % COLS) * CW;
        const y = 60 + Math.floor(i / COLS) * CH;
        svg += `<rect x="${x}" y="${y}" width="${CW - 10}" height="${CH - 8}" rx="10" fill="#FFFFFF"/>`;
        svg += `<text x="${x + 10}" y="${y + 26}" font-family="DejaVu Sans" font-weight="bold" font-size="21" fill="#2B2D6E">${esc(it.label)}  ${esc(it.word.toLocaleUpperCase(l.code === 'tr' ? 'tr' : undefined))}</text>`;
        it.pics.forEach((e, k) => {
          const px = x + 8 + k * (THUMB + 2);
          const py = y + 32;
          svg += `<rect x="${px}" y="${py}" width="${THUMB}" height="${THUMB}" fill="${render.softColour(fileNameOf(e), 86)}"/>`;
          svg += render.nest(emojiSvg(e), px + 8, py + 8, THUMB - 16, THUMB - 16);
        });
      });
      svg += '</svg>';
      render.writeIfChanged(path.join(DIR, `${l.code}-${g}.png`), render.svgPng(svg, fonts));
      count++;
    }
  }
  console.log(`pictora_contact_sheets: ${count} sheets in ${DIR}`);
}

if (args.includes('--contact-sheets')) {
  contactSheets();
} else {
  build().catch((e) => fail([e.stack || String(e)]));
}
