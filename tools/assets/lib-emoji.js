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

module.exports = { hexOf, twemojiIndex, twemojiName, moduleDir };
