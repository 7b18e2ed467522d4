'use strict';
// Deterministic sound synthesis: mono 16-bit PCM WAV at 22050 Hz. Only
// arithmetic on fixed inputs, so the same code writes the same bytes.
const RATE = 22050;

function wav(samples) {
  const data = Buffer.alloc(samples.length * 2);
  for (let i = 0; i < samples.length; i++) {
    const v = Math.max(-1, Math.min(1, samples[i]));
    data.writeInt16LE(Math.round(v * 32767), i * 2);
  }
  const h = Buffer.alloc(44);
  h.write('RIFF', 0); h.writeUInt32LE(36 + data.length, 4); h.write('WAVE', 8);
  h.write('fmt ', 12); h.writeUInt32LE(16, 16); h.writeUInt16LE(1, 20); h.writeUInt16LE(1, 22);
  h.writeUInt32LE(RATE, 24); h.writeUInt32LE(RATE * 2, 28); h.writeUInt16LE(2, 32); h.writeUInt16LE(16, 34);
  h.write('data', 36); h.writeUInt32LE(data.length, 40);
  return Buffer.concat([h, data]);
}

function buffer(seconds) { return new Float64Array(Math.round(seconds * RATE)); }
const midi = (n) => 440 * Math.pow(2, (n - 69) / 12);

// A plucked / bell-like tone added into buf at time t.
function tone(buf, t, freq, dur, { gain = 0.4, attack = 0.005, decay = 6, wave = 'sine', harmonics = [1, 0.3, 0.1] } = {}) {
  const start = Math.round(t * RATE);
  const n = Math.round(dur * RATE);
  for (let i = 0; i < n && start + i < buf.length; i++) {
    const x = i / RATE;
    const env = Math.min(1, x / attack) * Math.exp(-decay * x) * Math.min(1, (n - i) / (0.01 * RATE));
    let s = 0;
    harmonics.forEach((a, h) => {
      const ph = 2 * Math.PI * freq * (h + 1) * x;
      s += a * (wave === 'square' ? Math.sign(Math.sin(ph)) * 0.6 : wave === 'saw' ? 2 * ((freq * (h + 1) * x) % 1) - 1 : Math.sin(ph));
    });
    buf[start + i] += gain * env * s;
  }
}

// Small deterministic noise source for clicks.
function noise(seed) {
  let s = seed >>> 0;
  return () => { s = (s * 1664525 + 1013904223) >>> 0; return s / 2147483648 - 1; };
}

function normalize(buf, peak = 0.85) {
  let m = 0;
  for (const v of buf) m = Math.max(m, Math.abs(v));
  if (m > 0) for (let i = 0; i < buf.length; i++) buf[i] = (buf[i] / m) * peak;
  return buf;
}

function letter() {
  const b = buffer(0.09);
  const rnd = noise(7);
  for (let i = 0; i < 200; i++) b[i] += rnd() * 0.3 * Math.exp(-i / 40);
  tone(b, 0, 1320, 0.08, { gain: 0.5, decay: 45 });
  return normalize(b, 0.6);
}

function uiClick() {
  const b = buffer(0.06);
  const rnd = noise(11);
  for (let i = 0; i < 300; i++) b[i] += rnd() * 0.4 * Math.exp(-i / 60);
  tone(b, 0, 880, 0.05, { gain: 0.4, decay: 60 });
  return normalize(b, 0.55);
}

function reveal() {
  const b = buffer(0.7);
  [76, 79, 84, 88].forEach((n, i) => tone(b, i * 0.07, midi(n), 0.5, { gain: 0.35, decay: 7 }));
  return normalize(b, 0.7);
}

function hideLetters() {
  const b = buffer(0.45);
  for (let i = 0; i < b.length; i++) {
    const x = i / 22050;
    const f = 900 - 1400 * x;
    b[i] = Math.sin(2 * Math.PI * (900 * x - 700 * x * x)) * Math.exp(-5 * x) * (f > 0 ? 0.5 : 0);
  }
  tone(b, 0.25, midi(72), 0.2, { gain: 0.25, decay: 14 });
  return normalize(b, 0.6);
}

// A short low buzz: two detuned square waves beat against each other.
function wrong() {
  const b = buffer(0.34);
  tone(b, 0, 146, 0.3, { gain: 0.45, decay: 4, wave: 'square', harmonics: [1, 0.5] });
  tone(b, 0, 155, 0.3, { gain: 0.35, decay: 4, wave: 'square', harmonics: [1, 0.5] });
  return normalize(b, 0.6);
}

function coins() {
  const b = buffer(0.8);
  [[0, 88], [0.08, 93], [0.16, 96], [0.28, 100]].forEach(([t, n]) => tone(b, t, midi(n), 0.5, { gain: 0.35, decay: 9, harmonics: [1, 0.5, 0.25, 0.1] }));
  return normalize(b, 0.7);
}

function win() {
  const b = buffer(1.8);
  const notes = [[0, 72], [0.12, 76], [0.24, 79], [0.36, 84]];
  notes.forEach(([t, n]) => tone(b, t, midi(n), 0.4, { gain: 0.3, decay: 5, wave: 'saw', harmonics: [1] }));
  [72, 76, 79, 84].forEach((n) => tone(b, 0.55, midi(n), 1.2, { gain: 0.22, decay: 2.2, harmonics: [1, 0.4, 0.15] }));
  tone(b, 0.55, midi(96), 1.0, { gain: 0.08, decay: 4 });
  return normalize(b, 0.75);
}

// A gentle loop: I-vi-IV-V in C, soft bell melody over pad chords; the
// length is a whole number of bars so it loops without a seam.
function melody() {
  const bpm = 96;
  const beat = 60 / bpm;
  const bars = 10;
  const b = buffer(bars * 4 * beat);
  const chords = [[48, 52, 55], [45, 48, 52], [41, 45, 48], [43, 47, 50]];
  const tune = [76, 79, 81, 79, 76, 74, 72, 74, 76, 72, 69, 72, 74, 77, 76, 74,
    72, 76, 79, 84, 81, 79, 77, 76, 74, 72, 71, 74, 72, 67, 72, 76,
    77, 76, 74, 72, 74, 79, 76, 72];
  for (let bar = 0; bar < bars; bar++) {
    const chord = chords[bar % 4];
    for (const n of chord) tone(b, bar * 4 * beat, midi(n), 4 * beat, { gain: 0.09, attack: 0.3, decay: 0.5, harmonics: [1, 0.2] });
    tone(b, bar * 4 * beat, midi(chord[0] - 12), 4 * beat, { gain: 0.1, attack: 0.05, decay: 1, harmonics: [1, 0.3] });
    for (let q = 0; q < 4; q++) {
      const n = tune[(bar * 4 + q) % tune.length];
      tone(b, (bar * 4 + q) * beat, midi(n), beat * 1.5, { gain: 0.16, decay: 3, harmonics: [1, 0.25, 0.08] });
    }
  }
  return normalize(b, 0.5);
}

const SOUNDS = {
  LetterSound: ['letter.wav', letter],
  RevealLetterSound: ['reveal-letter.wav', reveal],
  HideLettersSound: ['hide-letters.wav', hideLetters],
  UIClickSound: ['ui-click.wav', uiClick],
  WrongSound: ['wrong.wav', wrong],
  CoinsSound: ['coins.wav', coins],
  WinSound: ['win.wav', win],
  BackgroundMusic: ['background-music.wav', melody],
};

module.exports = { SOUNDS, wav, RATE };
