'use strict';
// Worker thread: renders a share of the pictures.
const { parentPort, workerData } = require('worker_threads');
const { load, pictureJpeg, writeIfChanged } = require('./lib-render');

load(workerData.nodeModules);
for (const job of workerData.jobs) {
  writeIfChanged(job.out, pictureJpeg(job.svg, job.name));
}
parentPort.postMessage(workerData.jobs.length);
