'use strict';
// Shared helpers for the emoji sources: mapping an emoji to its Twemoji SVG
// file and reading the CLDR annotations of one locale.
const fs = require('fs');
const path = require('path');

function hexOf(emoji) {
  return [...emoji].map((c) => c.codePointAt(0).toString(16)).join('-');
}

// Twemoji names its files by code points; whether U+FE0F is part of the
// name varies, so files are indexed by their name without it.
function twemojiIndex(svgDir) {
  const index = new Map();
  for (const f of fs.readdirSync(svgDir)) {
    if (!f.endsWith('.svg')) continue;
    const base = f.slice(0, -4);
    const key = base.split('-').filter((p) => p !== 'fe0f').join('-');
    if (!index.has(key) || base.length < index.get(key).length) index.set(key, base);
  }
  return index;
}

function twemojiName(index, emoji) {
  const key = hexOf(emoji).split('-').filter((p) => p !== 'fe0f').join('-');
  return index.get(key) || null;
}

function moduleDir(nodeModules, name) {
  return path.join(nodeModules, ...name.split('/'));
}

// Sign pictograms: country flags, keycaps, enclosed letters, arrows, shapes,
// zodiac and religious symbols, public signs (passport control, customs, no
// entry, warning) and the like. They show a convention, not a thing a player
// can name, so they never take part in a level. Drawn things that carry a
// sign (a chequered flag, a chart, a speech bubble) are pictures, not signs.
// Ranges of code points, both ends included.
const SIGN_RANGES = [
  [0x00a9, 0x00a9], [0x00ae, 0x00ae], [0x203c, 0x203c], [0x2049, 0x2049], [0x2122, 0x2122], [0x2139, 0x2139],
  [0x2194, 0x21aa], [0x23e9, 0x23ef], [0x23f8, 0x23fa], [0x24c2, 0x24c2], [0x25aa, 0x25fe], [0x2611, 0x2611],
  [0x2622, 0x2623], [0x2626, 0x2626], [0x262a, 0x262a], [0x262e, 0x262f], [0x2638, 0x2638], [0x2640, 0x2640],
  [0x2642, 0x2642], [0x2648, 0x2653], [0x2660, 0x2660], [0x2663, 0x2663], [0x2665, 0x2666], [0x267b, 0x267b],
  [0x267e, 0x267f], [0x2695, 0x2695], [0x269b, 0x269c], [0x26a0, 0x26a0], [0x26a7, 0x26a7], [0x26aa, 0x26ab],
  [0x26ce, 0x26ce], [0x26d4, 0x26d4], [0x2705, 0x2705], [0x2714, 0x2714], [0x2716, 0x2716], [0x271d, 0x271d],
  [0x2721, 0x2721], [0x2733, 0x2734], [0x2747, 0x2747], [0x274c, 0x274c], [0x274e, 0x274e], [0x2753, 0x2755],
  [0x2757, 0x2757], [0x2795, 0x2797], [0x27a1, 0x27a1], [0x27b0, 0x27b0], [0x27bf, 0x27bf], [0x2934, 0x2935],
  [0x2b05, 0x2b07], [0x2b1b, 0x2b1c], [0x2b55, 0x2b55], [0x3030, 0x3030], [0x303d, 0x303d], [0x3297, 0x3297],
  [0x3299, 0x3299], [0x1f170, 0x1f251], [0x1f1e6, 0x1f1ff], [0x1f3e7, 0x1f3e7], [0x1f4a0, 0x1f4a0],
  [0x1f4af, 0x1f4af], [0x1f4b1, 0x1f4b2], [0x1f4f3, 0x1f4f6], [0x1f500, 0x1f504], [0x1f505, 0x1f506], [0x1f519, 0x1f524], [0x1f52f, 0x1f52f],
  [0x1f530, 0x1f531], [0x1f532, 0x1f53d], [0x1f549, 0x1f549], [0x1f6ab, 0x1f6ab], [0x1f6ad, 0x1f6b1], [0x1f6b3, 0x1f6b3], [0x1f6b7, 0x1f6bc],
  [0x1f6be, 0x1f6be], [0x1f6c2, 0x1f6c5], [0x1f7e0, 0x1f7eb], [0x1f4db, 0x1f4db],
  [0x20e3, 0x20e3], [0xe0020, 0xe007f],
];
const isSignCodePoint = (cp) => SIGN_RANGES.some(([a, b]) => cp >= a && cp <= b);

// An emoji is a sign when its base is one, or it is a keycap or a country flag.
function isSignPictogram(emoji) {
  const cps = [...emoji].map((c) => c.codePointAt(0)).filter((cp) => cp !== 0xfe0f);
  return cps.length > 0 && (isSignCodePoint(cps[0]) || cps.some((cp) => cp === 0x20e3 || (cp >= 0xe0020 && cp <= 0xe007f)));
}

// The pinned art sets, in the order a picture prefers them. A picture cell of
// a level list is an emoji (drawn by Twemoji) or "<set>:<emoji>" for another
// set; one emoji drawn by two sets is two pictures. `artist` groups sets that
// are one design drawn twice (Fluent's colour and flat styles): their two
// drawings of one emoji look alike, so a level never shows both.
const ART_SETS = [
  { id: 'twemoji', package: '@twemoji/svg' },
  { id: 'fluent', package: '@iconify-json/fluent-emoji' },
  { id: 'noto', package: '@iconify-json/noto' },
  { id: 'emojione', package: '@iconify-json/emojione' },
  { id: 'fluentflat', package: '@iconify-json/fluent-emoji-flat', artist: 'fluent' },
  { id: 'notov1', package: '@iconify-json/noto-v1' },
  { id: 'fxemoji', package: '@iconify-json/fxemoji' },
  { id: 'streamline', package: '@iconify-json/streamline-emojis' },
];
const ART_SET_IDS = ART_SETS.map((a) => a.id);
const artistOf = (set) => (ART_SETS.find((a) => a.id === set) || {}).artist || set;

// "noto:🐈" -> { set: 'noto', emoji: '🐈' }; a plain emoji is Twemoji's.
function splitCell(cell) {
  const m = /^([a-z][a-z0-9]*):(.+)$/u.exec(cell);
  return m ? { set: m[1], emoji: m[2] } : { set: 'twemoji', emoji: cell };
}

const cellOf = (set, emoji) => (set === 'twemoji' ? emoji : `${set}:${emoji}`);

// The same picture however the cell spells its emoji (with or without U+FE0F).
function pictureKey(cell) {
  const { set, emoji } = splitCell(cell);
  return `${set}:${hexOf(emoji).split('-').filter((p) => p !== 'fe0f').join('-')}`;
}

// An Iconify set as one SVG document per icon; aliases resolve to their
// parent (a mirrored alias is drawn mirrored).
function iconifySvg(set, name) {
  let icon = set.icons[name];
  let flip = false;
  for (let hops = 0; !icon && set.aliases && set.aliases[name] && hops < 4; hops++) {
    const alias = set.aliases[name];
    if (alias.rotate || alias.vFlip) return null;
    flip = flip !== Boolean(alias.hFlip);
    name = alias.parent;
    icon = set.icons[name];
  }
  if (!icon) return null;
  const w = icon.width || set.width || 16;
  const h = icon.height || set.height || 16;
  const body = flip ? `<g transform="translate(${w} 0) scale(-1 1)">${icon.body}</g>` : icon.body;
  return `<svg xmlns="http://www.w3.org/2000/svg" viewBox="${icon.left || 0} ${icon.top || 0} ${w} ${h}">${body}</svg>`;
}

// Drawings that stop the renderer (resvg aborts the whole process on them):
// no level may show them, so find() treats them as not drawn.
const UNRENDERABLE = new Set(['noto:1f4e6', 'notov1:1f691', 'notov1:2615', 'notov1:1f41e', 'notov1:1f956']);

// Loads the pinned sets from node_modules. find(cell) gives the picture of a
// cell ({ set, emoji, file, svg() }) or null when its set does not draw it.
// Iconify sets are named by the emoji's CLDR name, which Noto's character
// table gives for each emoji; a set with a character table of its own is
// also looked up there, and Firefox OS Emoji writes the name without its
// hyphens ("alarm-clock" is "alarmclock").
function loadArt(nodeModules) {
  const twDir = moduleDir(nodeModules, '@twemoji/svg');
  const tw = twemojiIndex(twDir);
  const readJson = (pkg, file) => JSON.parse(fs.readFileSync(path.join(moduleDir(nodeModules, pkg), file), 'utf8'));
  const iconify = new Map();
  for (const a of ART_SETS.slice(1)) iconify.set(a.id, { icons: readJson(a.package, 'icons.json'), chars: readJson(a.package, 'chars.json') });
  const names = readJson('@iconify-json/noto', 'chars.json');
  const found = new Map();
  function iconifyPicture(set, hex) {
    const { icons, chars } = iconify.get(set);
    const candidates = [names[hex], chars[hex], names[hex] && names[hex].replace(/-/g, '')].filter(Boolean);
    for (const name of candidates) {
      const svg = iconifySvg(icons, name);
      if (svg) return svg;
    }
    return null;
  }
  function find(cell) {
    if (found.has(cell)) return found.get(cell);
    const { set, emoji } = splitCell(cell);
    let picture = null;
    if (set === 'twemoji') {
      const name = twemojiName(tw, emoji);
      if (name) picture = { set, emoji, file: name, svg: () => fs.readFileSync(path.join(twDir, `${name}.svg`), 'utf8') };
    } else if (iconify.has(set)) {
      const hex = pictureKey(emoji).split(':')[1];
      const svg = UNRENDERABLE.has(`${set}:${hex}`) ? null : iconifyPicture(set, hex);
      if (svg) picture = { set, emoji, file: `${set}-${hex}`, svg: () => svg };
    }
    found.set(cell, picture);
    return picture;
  }
  return { find };
}

// The pictures `cells` as drawings a language has not used yet (used: a set
// of pictureKey keys; art: loadArt's). A taken drawing gives way to the same
// emoji from the next set that draws it, never a second style of a design the
// row already shows that emoji in. Gives { pics } or { missing: cell } for the
// first picture no free drawing is left for.
function freeDrawings(cells, used, art) {
  const out = [];
  for (const cell of cells) {
    const { emoji } = splitCell(cell);
    const thing = pictureKey(emoji);
    const artists = new Set(out.filter((c) => pictureKey(splitCell(c).emoji) === thing).map((c) => artistOf(splitCell(c).set)));
    const free = [cell, ...ART_SET_IDS.map((set) => cellOf(set, emoji))].find((c) => !used.has(pictureKey(c)) &&
      !out.some((o) => pictureKey(o) === pictureKey(c)) && !artists.has(artistOf(splitCell(c).set)) && art.find(c));
    if (!free) return { missing: cell };
    out.push(free);
  }
  return { pics: out };
}

module.exports = { freeDrawings, hexOf, twemojiIndex, twemojiName, moduleDir, isSignPictogram, ART_SET_IDS, artistOf, splitCell, cellOf, pictureKey, loadArt };
