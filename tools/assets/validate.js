#!/usr/bin/env node
'use strict';
// Checks the committed content sources: node validate.js [--src DIR] [--node-modules DIR]
// With --node-modules it also checks that every picture has a Twemoji file.
const path = require('path');
const fs = require('fs');
const { validateSources } = require('./lib-validate');
const { twemojiIndex, moduleDir } = require('./lib-emoji');

const args = process.argv.slice(2);
const arg = (name, def) => { const i = args.indexOf(name); return i >= 0 ? args[i + 1] : def; };
const src = path.resolve(arg('--src', path.join(__dirname, '..', '..', 'assets')));
const nm = arg('--node-modules');
const svgDir = nm && moduleDir(path.resolve(nm), '@twemoji/svg');
const tw = svgDir && fs.existsSync(svgDir) ? twemojiIndex(svgDir) : null;
const errors = validateSources(src, tw);
for (const e of errors) console.error(e);
console.log(errors.length ? `content: ${errors.length} problems` : `content: valid${tw ? '' : ' (pictures not checked: no Twemoji files)'}`);
process.exit(errors.length ? 1 : 0);
