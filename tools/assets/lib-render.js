'use strict';
// SVG to JPEG/PNG rendering with resvg (fixed fonts, no system fonts) and
// jpeg-js, both deterministic.
const fs = require('fs');
const path = require('path');
const crypto = require('crypto');

let Resvg;
let jpeg;
function load(nodeModules) {
  if (!Resvg) {
    Resvg = require(path.join(nodeModules, '@resvg', 'resvg-js')).Resvg;
    jpeg = require(path.join(nodeModules, 'jpeg-js'));
  }
}

const PICTURE = 512;
const JPEG_QUALITY = 82;

// A soft background colour chosen from the picture's name: a pale tint of a
// hue that varies from picture to picture.
function softColour(name, lightness = 88) {
  const h = crypto.createHash('sha1').update(name).digest();
  const hue = (h[0] * 256 + h[1]) % 360;
  return hsl(hue, 70, lightness);
}

function hsl(h, s, l) {
  s /= 100; l /= 100;
  const k = (n) => (n + h / 30) % 12;
  const a = s * Math.min(l, 1 - l);
  const f = (n) => l - a * Math.max(-1, Math.min(k(n) - 3, Math.min(9 - k(n), 1)));
  const hex = (x) => Math.round(x * 255).toString(16).padStart(2, '0');
  return `#${hex(f(0))}${hex(f(8))}${hex(f(4))}`;
}

// Places an SVG document inside a box of the outer canvas.
function nest(svgText, x, y, w, h) {
  const body = svgText.replace(/<\?xml[^>]*>/, '').trim();
  return body.replace(/^<svg\b/, `<svg x="${x}" y="${y}" width="${w}" height="${h}"`);
}

// Gives every id of an SVG document (and each reference to one) a prefix, so
// that several documents can be nested in one.
function prefixIds(svgText, prefix) {
  return svgText.replace(/\bid="([^"]+)"/g, `id="${prefix}$1"`).replace(/url\(#([^)]+)\)/g, `url(#${prefix}$1)`)
    .replace(/href="#([^"]+)"/g, `href="#${prefix}$1"`);
}

function rasterize(svg, fonts) {
  const r = new Resvg(svg, {
    font: { loadSystemFonts: false, fontFiles: fonts || [], defaultFontFamily: 'DejaVu Sans' },
    shapeRendering: 2, textRendering: 1, imageRendering: 0,
  });
  return r.render();
}

function pictureJpeg(emojiSvg, name) {
  const bg = softColour(name, 86);
  const light = softColour(name, 95);
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="${PICTURE}" height="${PICTURE}" viewBox="0 0 ${PICTURE} ${PICTURE}">` +
    `<defs><radialGradient id="bg" cx="50%" cy="42%" r="72%"><stop offset="0" stop-color="${light}"/><stop offset="1" stop-color="${bg}"/></radialGradient></defs>` +
    `<rect width="${PICTURE}" height="${PICTURE}" fill="url(#bg)"/>` +
    nest(emojiSvg, 76, 76, 360, 360) + '</svg>';
  const img = rasterize(svg);
  return jpeg.encode({ data: Buffer.from(img.pixels), width: img.width, height: img.height }, JPEG_QUALITY).data;
}

function spritePng(svgText, size, fonts) {
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="${size}" height="${size}" viewBox="0 0 ${size} ${size}">` +
    nest(svgText, 0, 0, size, size) + '</svg>';
  return Buffer.from(rasterize(svg, fonts).asPng());
}

function svgPng(svgText, fonts) {
  return Buffer.from(rasterize(svgText, fonts).asPng());
}

function writeIfChanged(file, data) {
  if (fs.existsSync(file)) {
    const old = fs.readFileSync(file);
    if (old.equals(Buffer.isBuffer(data) ? data : Buffer.from(data))) return false;
  }
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, data);
  return true;
}

module.exports = { load, pictureJpeg, spritePng, svgPng, softColour, writeIfChanged, rasterize, nest, prefixIds };
