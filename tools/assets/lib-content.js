'use strict';
// Readers for the committed content sources under assets/.
const fs = require('fs');
const path = require('path');

// The game's CSV dialect: fields separated by commas, a field in double
// quotes may hold commas, quotes and line breaks, a doubled quote inside
// quotes is one quote.
function parseCsv(text) {
  const rows = [];
  let row = [];
  let field = '';
  let i = 0;
  let quoted = false;
  while (i < text.length) {
    const ch = text[i];
    if (quoted) {
      if (ch === '"') {
        if (text[i + 1] === '"') { field += '"'; i += 2; continue; }
        quoted = false; i++; continue;
      }
      field += ch; i++; continue;
    }
    if (ch === '"' && field === '') { quoted = true; i++; continue; }
    if (ch === ',') { row.push(field); field = ''; i++; continue; }
    if (ch === '\r' && text[i + 1] === '\n') { i++; continue; }
    if (ch === '\n') { row.push(field); rows.push(row); row = []; field = ''; i++; continue; }
    field += ch; i++;
  }
  if (field !== '' || row.length) { row.push(field); rows.push(row); }
  return rows;
}

function csvField(v) {
  const s = String(v);
  return /[",\r\n]/.test(s) || /^\s|\s$/.test(s) ? '"' + s.replace(/"/g, '""') + '"' : s;
}

function writeCsv(rows) {
  return rows.map((r) => r.map(csvField).join(',')).join('\n') + '\n';
}

function readLanguages(assetsDir) {
  const rows = parseCsv(fs.readFileSync(path.join(assetsDir, 'languages.csv'), 'utf8'));
  const head = rows[0];
  return rows.slice(1).filter((r) => r.length > 1).map((r) => {
    const o = {};
    head.forEach((h, i) => { o[h] = r[i]; });
    o.number = Number(o.number);
    return o;
  });
}

function readAlphabets(assetsDir) {
  const rows = parseCsv(fs.readFileSync(path.join(assetsDir, 'alphabets.csv'), 'utf8'));
  const out = {};
  rows[0].forEach((name, i) => { if (i > 0) out[name] = rows[1][i]; });
  return out;
}

// The letters the game draws decoys from: each letter of the alphabet that
// the language's answers use, repeated by how often the answers use it (the
// pool draws uniformly over the characters, so a repeat is a weight). Letters
// no answer needs are left out, so that a pool looks like the language.
const DECOY_WEIGHT_MAX = 20;
function decoyAlphabet(alphabet, words) {
  const counts = new Map([...alphabet].map((ch) => [ch, 0]));
  for (const w of words) for (const ch of w) if (counts.has(ch)) counts.set(ch, counts.get(ch) + 1);
  const most = Math.max(1, ...counts.values());
  let out = '';
  for (const [ch, n] of counts) if (n > 0) out += ch.repeat(Math.max(1, Math.round((n * DECOY_WEIGHT_MAX) / most)));
  return out;
}

module.exports = { parseCsv, writeCsv, csvField, readLanguages, readAlphabets, decoyAlphabet };
