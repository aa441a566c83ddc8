'use strict';
// highlight.js run directly in node, for comparison with the application's worker:
//   node highlight-baseline.js FILE LANGUAGE [RUNS]
//   node highlight-baseline.js --manifest MANIFEST [RUNS]
// The manifest is a JSON array of {"path", "language"}; one run highlights every file of it, one
// after another, in one process (languages highlight.js does not know are left out, as the
// worker refuses them). Prints {"runs", "meanMs", "minMs", "texts", "characters"} over RUNS timed
// runs after one warm-up run (two for a single file).
const fs = require('fs');
const hljs = require('highlight.js');

const args = process.argv.slice(2);
let jobs;
let warmUps = 2;
let runs;
if (args[0] === '--manifest') {
  const manifest = JSON.parse(fs.readFileSync(args[1], 'utf8'));
  jobs = manifest
    .filter((entry) => hljs.getLanguage(entry.language))
    .map((entry) => ({ text: fs.readFileSync(entry.path, 'utf8'), language: entry.language }));
  warmUps = 1;
  runs = Number(args[2] || 3);
} else {
  jobs = [{ text: fs.readFileSync(args[0], 'utf8'), language: args[1] }];
  runs = Number(args[2] || 5);
}

function runAll() {
  for (const job of jobs) hljs.highlight(job.text, { language: job.language, ignoreIllegals: true });
}

for (let i = 0; i < warmUps; ++i) runAll();
const times = [];
for (let i = 0; i < runs; ++i) {
  const start = process.hrtime.bigint();
  runAll();
  times.push(Number(process.hrtime.bigint() - start) / 1e6);
}
const meanMs = times.reduce((a, b) => a + b, 0) / times.length;
const characters = jobs.reduce((sum, job) => sum + job.text.length, 0);
process.stdout.write(
  JSON.stringify({ runs, meanMs, minMs: Math.min(...times), texts: jobs.length, characters }) + '\n');
