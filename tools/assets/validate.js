#!/usr/bin/env node
'use strict';
// Checks the committed content sources: node validate.js [--src DIR] [--node-modules DIR]
// With --node-modules it also checks that every picture is drawn by its art set.
const path = require('path');
const fs = require('fs');
const { validateSources } = require('./lib-validate');
const { loadArt, moduleDir } = require('./lib-emoji');

const args = process.argv.slice(2);
const arg = (name, def) => { const i = args.indexOf(name); return i >= 0 ? args[i + 1] : def; };
const src = path.resolve(arg('--src', path.join(__dirname, '..', '..', 'assets')));
const nm = arg('--node-modules');
const art = nm && fs.existsSync(moduleDir(path.resolve(nm), '@iconify-json/noto')) ? loadArt(path.resolve(nm)) : null;
const errors = validateSources(src, art);
for (const e of errors) console.error(e);
console.log(errors.length ? `content: ${errors.length} problems` : `content: valid${art ? '' : ' (pictures not checked: no art sets installed)'}`);
process.exit(errors.length ? 1 : 0);
