#!/usr/bin/env node
'use strict';
// Proposes candidate levels from the CLDR emoji annotations.
//
// A keyword that four or more emoji share is a candidate level, with those
// emoji as its pictures. English is the pivot: every keyword of another
// language is glossed by the English keyword whose emoji set overlaps it
// most, and is accepted only when that English concept is on the reviewed
// list in curation/concepts-en.txt. The per-language reject lists in
// curation/ take out what review found unfair.
//
// The curated level lists under assets/levels/ are the source of truth once
// committed; this tool is for proposing (more) levels, the build never runs
// it. Usage:
//   node generate-levels.js --node-modules DIR [--lang CODE] [--out DIR]
//   node generate-levels.js --node-modules DIR --dump-en   (review list)
// With --out it writes <code>.csv (levels), <code>.daily.csv and
// <code>.review.txt (each word with its English gloss) into DIR.
const fs = require('fs');
const path = require('path');
const { twemojiIndex, twemojiName, moduleDir, isSignPictogram } = require('./lib-emoji');
const { readLanguages, readAlphabets } = require('./lib-content');
const { lookalikeKey } = require('./lib-validate');

const args = process.argv.slice(2);
function arg(name, def) {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : def;
}
const NODE_MODULES = arg('--node-modules');
if (!NODE_MODULES) {
  console.error('usage: generate-levels.js --node-modules DIR [--lang CODE] [--out DIR] [--dump-en]');
  process.exit(2);
}
const ROOT = path.resolve(__dirname, '..', '..');
const ASSETS = path.join(ROOT, 'assets');
const CURATION = path.join(__dirname, 'curation');

const svgDir = path.join(moduleDir(NODE_MODULES, '@twemoji/svg'));
const TW = twemojiIndex(svgDir);

function loadCldr(locale) {
  const file = path.join(moduleDir(NODE_MODULES, 'cldr-annotations-full'), 'annotations', locale, 'annotations.json');
  return JSON.parse(fs.readFileSync(file, 'utf8')).annotations.annotations;
}

function readList(file) {
  if (!fs.existsSync(file)) return new Set();
  return new Set(fs.readFileSync(file, 'utf8').split('\n').map((l) => l.replace(/#.*/, '').trim()).filter(Boolean));
}

const EN = loadCldr('en');

// Pictures that are signs, letters, shapes or flags say nothing a player can
// name; they never take part in a level.
const SYMBOLIC = /\b(button|sign|arrow|keycap|flag|square|circle|triangle|symbol|zodiac|o’clock|thirty|regional|mark|mahjong|joker|diamond|ballot|check|sparkle|asterisk|star of|wheel of dharma|yin|om|atom|peace|cross|menorah|hearts? (suit|decoration)|suit|trade|copyright|registered|circled|ideograph|vibration|no |prohibited|phone off|mobile phone off|dotted|bubble|balloon|exclamation|question|infinity|recycling|fleur|trident|name badge|beginner|radioactive|biohazard|medical|female|male|transgender|litter|potable|non-potable|radio button|restroom|toilet$|water closet|baggage|customs|passport|left luggage|children crossing|no entry|up!|cool|free|new|ng|ok button|sos|vs|id |information|hundred points|japanese|chart|bar chart|anger symbol|collision|dizzy|sweat droplets|dashing|speech|thought|zzz|hole)\b/;
const COMPONENT = /^(light|medium-light|medium|medium-dark|dark) skin tone$|^(red|curly|white|bald) hair$|^regional indicator/;

const emojiInfo = new Map();
for (const [e, v] of Object.entries(EN)) {
  const file = twemojiName(TW, e);
  if (!file) continue;
  const tts = (v.tts && v.tts[0]) || '';
  if (COMPONENT.test(tts) || SYMBOLIC.test(tts) || isSignPictogram(e)) continue;
  if (/[\u{1F1E6}-\u{1F1FF}\u{E0020}-\u{E007F}\u20E3]/u.test(e)) continue;
  emojiInfo.set(e, { file, enName: tts, family: familyOf(e, tts) });
}

// Two pictures of one family look alike: the same thing in another colour,
// gender or skin tone, or two smiley faces.
function familyOf(e, tts) {
  const cp = e.codePointAt(0);
  if ((cp >= 0x1f600 && cp <= 0x1f637) || (cp >= 0x1f641 && cp <= 0x1f644) || (cp >= 0x1f910 && cp <= 0x1f92f) ||
      (cp >= 0x1f970 && cp <= 0x1f97a) || (cp >= 0x1fae0 && cp <= 0x1faef) || [0x263a, 0x2639, 0x1f9d0, 0x1f92b, 0x1f925, 0x1f636, 0x1f62e].includes(cp)) {
    return 'smiley';
  }
  if (cp >= 0x1f638 && cp <= 0x1f640) return 'cat face';
  if (cp >= 0x1f311 && cp <= 0x1f31e) return 'moon';
  if (cp >= 0x1f550 && cp <= 0x1f567) return 'clock';
  if (/^family|^kiss|^couple/.test(tts)) return 'couple';
  let n = tts.toLowerCase().replace(/:.*$/, '');
  n = n.replace(/\b(man|woman|person|men|women|people|boy|girl|old|older|adult|child|baby|red|orange|yellow|green|blue|light blue|purple|brown|black|white|pink|grey|gray|large|small|medium)\b/g, ' ');
  n = n.replace(/\b(face|with|in|of|and|the|a|departure|arrival|oncoming|front-facing|tilted left|tilted right|closed|open)\b/g, ' ').replace(/\s+/g, ' ').trim();
  return n || 'person';
}

function lowerFor(code, text) {
  const loc = { tr: 'tr', ind: 'id', fin: 'fi', se: 'sv', no: 'nb' }[code] || code;
  return text.toLocaleLowerCase(loc);
}

// keyword -> emoji list for one locale, restricted to usable pictures.
function keywordSets(code, cldr, alphabet) {
  const letters = new Set([...alphabet]);
  const map = new Map();
  for (const [e, v] of Object.entries(cldr)) {
    if (!emojiInfo.has(e)) continue;
    const ttsWords = ((v.tts && v.tts[0]) || '').split(/[\s:,’'“”«»()]+/);
    for (const raw of (v.default || []).concat(ttsWords)) {
      const k = lowerFor(code, raw.normalize('NFC'));
      if (![...k].every((ch) => letters.has(ch))) continue;
      const len = [...k].length;
      if (len < 3 || len > 12) continue;
      if (!map.has(k)) map.set(k, []);
      if (!map.get(k).includes(e)) map.get(k).push(e);
    }
  }
  for (const [k, es] of map) {
    const fams = new Set(es.map((e) => emojiInfo.get(e).family));
    if (fams.size + (fams.has('smiley') ? 1 : 0) < 4 || es.length > 40) map.delete(k);
  }
  return map;
}

// How far two emoji sets stand for the same thing: the share of the smaller
// set found in the larger one, zero below two shared emoji.
function jaccard(a, b) {
  const sb = new Set(b);
  let inter = 0;
  for (const x of a) if (sb.has(x)) inter++;
  if (inter < 2) return 0;
  return inter / Math.min(a.length, b.length) - (Math.max(a.length, b.length) > 3 * Math.min(a.length, b.length) ? 0.25 : 0);
}

const languages = readLanguages(ASSETS);
const alphabets = readAlphabets(ASSETS);
const enSets = keywordSets('en', EN, alphabets.English);

if (args.includes('--dump-en')) {
  for (const [k, es] of [...enSets].sort((a, b) => a[0].localeCompare(b[0]))) {
    console.log(`${k}\t${es.length}\t${es.slice(0, 8).map((e) => emojiInfo.get(e).enName).join(' | ')}`);
  }
  process.exit(0);
}

const concepts = readList(path.join(CURATION, 'concepts-en.txt'));
const plain = readList(path.join(CURATION, 'tutorial-en.txt'));

// Does the emoji's own name (in this language) say the keyword?
function namesIt(code, cldr, e, k) {
  const tts = lowerFor(code, ((cldr[e] && cldr[e].tts && cldr[e].tts[0]) || '').normalize('NFC'));
  const stem = [...k].slice(0, Math.max(3, [...k].length - 2)).join('');
  return tts.split(/[\s:,’'\-]+/).some((t) => t === k || t.startsWith(stem));
}

function propose(lang) {
  const cldr = lang.code === 'en' ? EN : loadCldr(lang.cldr);
  const sets = lang.code === 'en' ? enSets : keywordSets(lang.code, cldr, alphabets[lang.name]);
  const reject = readList(path.join(CURATION, `reject-${lang.code}.txt`));
  const cands = [];
  for (const [k, es] of sets) {
    if (reject.has(k)) continue;
    let gloss = k;
    let score = 1;
    const strong = es.filter((e) => namesIt(lang.code, cldr, e, k));
    if (lang.code !== 'en') {
      score = 0;
      let anyGloss = null;
      let anyScore = 0;
      for (const [ek, ees] of enSets) {
        const j = jaccard(es, ees);
        if (concepts.has(ek) && j > score) { score = j; gloss = ek; }
        if (j > anyScore) { anyScore = j; anyGloss = ek; }
      }
      if (score < 0.5) {
        if (process.env.DEBUG) console.error(`skip ${lang.code} ${k} ${anyGloss}:${anyScore.toFixed(2)} strong=${strong.length}`);
        continue;
      }
    } else if (!concepts.has(gloss)) {
      continue;
    }
    const concept = new Set(enSets.get(gloss) || []);
    cands.push({ word: k, gloss, score, emoji: es, concept, strong: new Set(strong) });
  }
  // One word per concept: a set of pictures must not stand for two answers.
  const byGloss = new Map();
  for (const c of cands) {
    const prev = byGloss.get(c.gloss);
    const better = !prev || c.strong.size > prev.strong.size ||
      (c.strong.size === prev.strong.size && (c.score > prev.score || (c.score === prev.score && c.word.length < prev.word.length)));
    if (better) byGloss.set(c.gloss, c);
  }
  const uses = new Map();
  const levels = [];
  const ordered = [...byGloss.values()].sort((a, b) => difficulty(a) - difficulty(b) || a.word.localeCompare(b.word));
  for (const c of ordered) {
    const pics = pickPictures(c, uses);
    if (!pics) continue;
    for (const e of pics) uses.set(e, (uses.get(e) || 0) + 1);
    levels.push({ ...c, pics });
  }
  return levels;
}

function difficulty(c) {
  const len = [...c.word].length;
  return len * 10 + (4 - Math.min(4, c.strong.size)) * 6 + (1 - c.score) * 10;
}

// Four pictures of four different families; pictures whose name says the
// word come first, then those of the English concept, the least used first.
function pickPictures(c, uses) {
  const rank = (e) => (c.strong.has(e) ? 0 : 4) + (c.concept.has(e) ? 0 : 2) + Math.min(3, uses.get(e) || 0);
  const sorted = [...c.emoji].sort((a, b) => rank(a) - rank(b) || emojiInfo.get(a).enName.length - emojiInfo.get(b).enName.length);
  const fams = new Map();
  const looks = new Set();
  const out = [];
  for (const e of sorted) {
    const f = emojiInfo.get(e).family;
    if ((fams.get(f) || 0) >= (f === 'smiley' ? 2 : 1)) continue;
    if (looks.has(lookalikeKey(e))) continue;
    looks.add(lookalikeKey(e));
    if (!c.strong.has(e) && !c.concept.has(e)) continue;
    fams.set(f, (fams.get(f) || 0) + 1);
    out.push(e);
    if (out.length === 4) break;
  }
  return out.length === 4 ? out : null;
}

function split(levels) {
  // Tutorial: two short words with the plainest pictures.
  const tut = [];
  for (const l of levels) {
    if (tut.length === 2) break;
    if ([...l.word].length <= 5 && plain.has(l.gloss) && l.strong.size >= 2 && l.pics.every((e) => l.strong.has(e) || l.concept.has(e))) tut.push(l);
  }
  const rest = levels.filter((l) => !tut.includes(l));
  const daily = [];
  const numbered = [];
  rest.forEach((l, i) => (i % 7 === 6 ? daily : numbered).push(l));
  // The first hundred levels take 3 to 8 letters; longer words come after
  // them, or go to the daily pool when there are fewer than a hundred.
  const short = numbered.filter((l) => [...l.word].length <= 8);
  const long = numbered.filter((l) => [...l.word].length > 8);
  if (short.length < 100) return { tut, numbered: short, daily: daily.concat(long) };
  return { tut, numbered: short.concat(long), daily };
}

const out = arg('--out');
const only = arg('--lang');
for (const lang of languages) {
  if (only && lang.code !== only) continue;
  const { tut, numbered, daily } = split(propose(lang));
  const rows = ['level,word,emoji1,emoji2,emoji3,emoji4'];
  const review = [];
  const emit = (n, l) => {
    rows.push([n, l.word, ...l.pics].join(','));
    review.push(`${n}\t${l.word}\t${l.gloss}\t${l.score.toFixed(2)}\t${l.pics.map((e) => emojiInfo.get(e).enName).join(' | ')}`);
  };
  tut.forEach((l, i) => emit(i - 1, l));
  numbered.forEach((l, i) => emit(i + 1, l));
  const drows = ['id,word,emoji1,emoji2,emoji3,emoji4'];
  daily.forEach((l, i) => {
    drows.push([i, l.word, ...l.pics].join(','));
    review.push(`daily ${i}\t${l.word}\t${l.gloss}\t${l.score.toFixed(2)}\t${l.pics.map((e) => emojiInfo.get(e).enName).join(' | ')}`);
  });
  if (out) {
    fs.mkdirSync(out, { recursive: true });
    fs.writeFileSync(path.join(out, `${lang.code}.csv`), rows.join('\n') + '\n');
    fs.writeFileSync(path.join(out, `${lang.code}.daily.csv`), drows.join('\n') + '\n');
    fs.writeFileSync(path.join(out, `${lang.code}.review.txt`), review.join('\n') + '\n');
  }
  console.log(`${lang.code}: ${tut.length} tutorial, ${numbered.length} levels, ${daily.length} daily`);
}
