'use strict';
// The content rules. Every check yields readable error lines; an empty list
// means the content is fit to ship.
const fs = require('fs');
const path = require('path');
const { parseCsv, readLanguages, readAlphabets, decoyAlphabet } = require('./lib-content');
const { hexOf, isSignPictogram, splitCell, pictureKey, artistOf, ART_SET_IDS } = require('./lib-emoji');

const POOL_SIZE = 12;
const BUILT_IN_LEVELS = 100;

// Keys the game's logic asks for by name; every table must hold them.
const REQUIRED_KEYS = [
  'push_header', 'push_message',
  'download_levels', 'download_language', 'download_description_nointernet', 'download_language_no_internet',
  'completed_button', 'best_reward_button', 'comming_soon_button', 'coins', 'hint_button', 'hints', 'hints_2',
  'achievement_2', 'achievement_3', 'achievement_4', 'achievement_5', 'achievement_7', 'achievement_8',
  'achievement_9', 'achievement_10', 'achievement_11',
  'level_number', 'received_coins',
];
// Keys whose text must carry these placeholders.
const REQUIRED_PLACEHOLDERS = {
  push_message: ['{0}', '{1}'], download_levels: ['{0}'], download_language: ['{0}'],
  coins: ['{0}'], hint_button: ['{0}'], hints: ['{0}'], hints_2: ['{0}'], level_number: ['{0}'], received_coins: ['{0}'],
};
for (const id of [2, 3, 4, 5, 7, 8, 9, 10, 11]) REQUIRED_PLACEHOLDERS[`achievement_${id}`] = ['{0}'];

const SKIN = /[\u{1F3FB}-\u{1F3FF}]/u;
const HEARTS = new Set([...'❤🧡💛💚💙💜🤎🖤🤍🩷🩵🩶']);
const PEOPLE = new Map([[0x1f468, 'P'], [0x1f469, 'P'], [0x1f9d1, 'P'], [0x1f466, 'C'], [0x1f467, 'C'], [0x1f9d2, 'C'],
  [0x1f474, 'O'], [0x1f475, 'O'], [0x1f9d3, 'O']]);

function isSmiley(e) {
  const cp = e.codePointAt(0);
  return (cp >= 0x1f600 && cp <= 0x1f637) || (cp >= 0x1f641 && cp <= 0x1f644) || (cp >= 0x1f910 && cp <= 0x1f92f) ||
    (cp >= 0x1f970 && cp <= 0x1f97a) || (cp >= 0x1fae0 && cp <= 0x1faef) || cp === 0x263a || cp === 0x2639;
}

// Emoji that differ only in skin tone, gender or heart colour look alike.
// (One emoji drawn by two sets is not a look-alike: two artists' drawings of
// the thing itself are a fair level shape; the artist is part of the key.)
function lookalikeKey(cell) {
  const { set, emoji: e } = splitCell(cell);
  return `${artistOf(set)}:${emojiLookalikeKey(e)}`;
}

function emojiLookalikeKey(e) {
  const cps = [...e].map((c) => c.codePointAt(0)).filter((cp) => !(cp >= 0x1f3fb && cp <= 0x1f3ff) &&
    cp !== 0xfe0f && cp !== 0x200d && cp !== 0x2640 && cp !== 0x2642);
  if (cps.length === 1 && HEARTS.has(String.fromCodePoint(cps[0]))) return 'heart';
  return cps.map((cp) => PEOPLE.get(cp) || cp.toString(16)).join('-') || e;
}

function readTable(file, errors, what) {
  if (!fs.existsSync(file)) { errors.push(`${what}: file missing`); return null; }
  return parseCsv(fs.readFileSync(file, 'utf8'));
}

// decoys: the letters the game draws decoys from (see decoyAlphabet).
function checkWord(word, alphabet, decoyLetters, maxLen, where, errors) {
  const letters = [...word];
  const alpha = new Set([...alphabet]);
  if (word !== word.trim() || /[\s-]/.test(word)) errors.push(`${where}: "${word}" holds a space or hyphen`);
  const bad = letters.filter((ch) => !alpha.has(ch));
  if (bad.length) errors.push(`${where}: "${word}" has letters outside the alphabet: ${[...new Set(bad)].join('')}`);
  if (letters.length < 3) errors.push(`${where}: "${word}" is shorter than 3 letters`);
  if (letters.length > maxLen) errors.push(`${where}: "${word}" is longer than ${maxLen} letters`);
  const decoys = [...decoyLetters].filter((ch) => !letters.includes(ch)).length;
  if (letters.length <= POOL_SIZE && decoys < POOL_SIZE - letters.length) {
    errors.push(`${where}: "${word}" leaves ${decoys} decoy letters, needs ${POOL_SIZE - letters.length}`);
  }
}

// art (optional): the pinned art sets (loadArt of lib-emoji), to check that
// every picture is drawn by the set its cell names. usedPictures: the
// pictures of the language so far (key -> where), each in one level only.
function checkPictures(pics, where, errors, art, usedPictures) {
  if (pics.length !== 4 || pics.some((p) => !p)) { errors.push(`${where}: needs four pictures`); return; }
  if (new Set(pics.map(pictureKey)).size !== 4) errors.push(`${where}: the same picture twice`);
  const keys = pics.map(lookalikeKey);
  if (new Set(keys).size !== 4) errors.push(`${where}: near-identical pictures`);
  const emojis = pics.map((p) => splitCell(p).emoji);
  if (emojis.filter(isSmiley).length > 2) errors.push(`${where}: more than two smiley faces`);
  for (const [i, p] of pics.entries()) {
    const { set, emoji } = splitCell(p);
    if (!ART_SET_IDS.includes(set)) errors.push(`${where}: picture ${p} names no pinned art set (${ART_SET_IDS.join(', ')})`);
    else if (art && !art.find(p)) errors.push(`${where}: no picture for ${p} (${hexOf(emoji)}) in ${set}`);
    if (SKIN.test(emoji)) errors.push(`${where}: picture ${p} carries a skin tone`);
    if (isSignPictogram(emoji)) errors.push(`${where}: picture ${p} (${hexOf(emoji)}) is a sign pictogram`);
    const key = pictureKey(p);
    if (usedPictures.has(key) && pics.findIndex((q) => pictureKey(q) === key) === i) {
      errors.push(`${where}: picture ${p} is already used by ${usedPictures.get(key)}`);
    }
  }
  for (const p of pics) if (!usedPictures.has(pictureKey(p))) usedPictures.set(pictureKey(p), where);
}

function placeholders(text) {
  return [...new Set(text.match(/\{\d+\}/g) || [])].sort().join(' ');
}

// Checks the committed sources in assetsDir. art (optional) is the pinned
// art sets, to check that every picture exists.
function validateSources(assetsDir, art) {
  const errors = [];
  let languages;
  let alphabets;
  try {
    languages = readLanguages(assetsDir);
    alphabets = readAlphabets(assetsDir);
  } catch (e) {
    return [`languages.csv or alphabets.csv unreadable: ${e.message}`];
  }
  const numbered = {};
  for (const lang of languages) {
    const alphabet = alphabets[lang.name];
    if (!alphabet) { errors.push(`alphabets.csv: no alphabet for ${lang.name}`); continue; }
    if (new Set([...alphabet]).size !== [...alphabet].length) errors.push(`alphabets.csv: ${lang.name} repeats a letter`);
    const rows = readTable(path.join(assetsDir, 'levels', `${lang.code}.csv`), errors, `levels/${lang.code}.csv`);
    const drows = readTable(path.join(assetsDir, 'daily', `${lang.code}.csv`), errors, `daily/${lang.code}.csv`);
    const answers = [...(rows || []).slice(1), ...(drows || []).slice(1)];
    const decoyLetters = new Set(decoyAlphabet(alphabet, answers.map((r) => r[1] || '')));
    const words = new Set();
    const usedPictures = new Map();
    if (rows) {
      const seen = new Set();
      for (const [i, r] of rows.entries()) {
        if (i === 0 || (r.length === 1 && r[0] === '')) continue;
        const where = `levels/${lang.code}.csv line ${i + 1}`;
        const n = r[0];
        if (!/^(0|-?[1-9][0-9]*)$/.test(n)) { errors.push(`${where}: level number "${n}" is not a plain integer`); continue; }
        const level = Number(n);
        if (level < -1) errors.push(`${where}: level ${level} below -1`);
        if (seen.has(level)) errors.push(`${where}: duplicate level number ${level}`);
        seen.add(level);
        const word = r[1] || '';
        const max = level <= 0 ? 5 : level <= BUILT_IN_LEVELS ? 8 : 12;
        checkWord(word, alphabet, decoyLetters, max, where + (level <= 0 ? ' (tutorial)' : ''), errors);
        if (words.has(word)) errors.push(`${where}: word "${word}" used by another level`);
        words.add(word);
        checkPictures(r.slice(2, 6), where, errors, art, usedPictures);
      }
      for (const t of [-1, 0]) if (!seen.has(t)) errors.push(`levels/${lang.code}.csv: tutorial level ${t} missing`);
    }
    numbered[lang.code] = words;
    if (drows) {
      let expect = 0;
      const dwords = new Set();
      for (const [i, r] of drows.entries()) {
        if (i === 0 || (r.length === 1 && r[0] === '')) continue;
        const where = `daily/${lang.code}.csv line ${i + 1}`;
        if (r[0] !== String(expect)) errors.push(`${where}: id "${r[0]}" out of order, expected ${expect}`);
        expect++;
        const word = r[1] || '';
        checkWord(word, alphabet, decoyLetters, 12, where, errors);
        if (words.has(word)) errors.push(`${where}: "${word}" is also a numbered level`);
        if (dwords.has(word)) errors.push(`${where}: "${word}" twice in the daily pool`);
        dwords.add(word);
        checkPictures(r.slice(2, 6), where, errors, art, usedPictures);
      }
      if (expect === 0) errors.push(`daily/${lang.code}.csv: empty daily pool`);
    }
  }
  errors.push(...validateTexts(assetsDir, languages));
  return errors;
}

function readTexts(assetsDir, lang, errors) {
  const rows = readTable(path.join(assetsDir, 'text', `${lang.name}.csv`), errors, `text/${lang.name}.csv`);
  const map = new Map();
  if (!rows) return map;
  for (const [i, r] of rows.entries()) {
    if (i === 0 || !r[0]) continue;
    const text = r.slice(1).find((c) => c !== '');
    if (text === undefined) { errors.push(`text/${lang.name}.csv line ${i + 1}: key ${r[0]} has no text`); continue; }
    if (map.has(r[0])) errors.push(`text/${lang.name}.csv line ${i + 1}: key ${r[0]} twice`);
    else map.set(r[0], text);
  }
  return map;
}

function validateTexts(assetsDir, languages) {
  const errors = [];
  const tables = new Map(languages.map((l) => [l.name, readTexts(assetsDir, l, errors)]));
  const english = tables.get('English') || new Map();
  const allKeys = new Set(REQUIRED_KEYS);
  for (const t of tables.values()) for (const k of t.keys()) allKeys.add(k);
  for (const [name, t] of tables) {
    for (const k of allKeys) {
      if (!t.has(k)) { errors.push(`text/${name}.csv: key ${k} missing`); continue; }
      const want = REQUIRED_PLACEHOLDERS[k];
      if (want && !want.every((p) => t.get(k).includes(p))) errors.push(`text/${name}.csv: key ${k} lacks ${want.join(' ')}`);
      if (english.has(k) && placeholders(t.get(k)) !== placeholders(english.get(k))) {
        errors.push(`text/${name}.csv: key ${k} has placeholders "${placeholders(t.get(k))}", English has "${placeholders(english.get(k))}"`);
      }
    }
  }
  return errors;
}

// Checks a built resource folder: every path the game asks for is in the
// manifest and its file exists.
function validateOutput(outDir, languages, requiredPaths) {
  const errors = [];
  const file = path.join(outDir, 'manifest.json');
  if (!fs.existsSync(file)) return ['manifest.json missing'];
  const manifest = JSON.parse(fs.readFileSync(file, 'utf8'));
  for (const p of requiredPaths) {
    if (!(p in manifest)) errors.push(`manifest: resource ${p} missing`);
  }
  for (const [p, f] of Object.entries(manifest)) {
    if (/\.[a-z0-9]+$/i.test(p)) errors.push(`manifest: resource path ${p} has an extension`);
    if (!fs.existsSync(path.join(outDir, f))) errors.push(`manifest: ${p} -> ${f} does not exist`);
  }
  return errors;
}

module.exports = { validateSources, validateOutput, lookalikeKey, REQUIRED_KEYS, BUILT_IN_LEVELS };
