'use strict';
// highlight.js run directly in node, for comparison with the application's worker:
//   node highlight-baseline.js FILE LANGUAGE [RUNS]
// Prints {"runs", "meanMs", "minMs"} over RUNS timed runs after two warm-up runs.
const fs = require('fs');
const hljs = require('highlight.js');

const [file, language, runsArgument] = process.argv.slice(2);
const runs = Number(runsArgument || 5);
const text = fs.readFileSync(file, 'utf8');

for (let i = 0; i < 2; ++i) hljs.highlight(text, { language, ignoreIllegals: true });
const times = [];
for (let i = 0; i < runs; ++i) {
  const start = process.hrtime.bigint();
  hljs.highlight(text, { language, ignoreIllegals: true });
  times.push(Number(process.hrtime.bigint() - start) / 1e6);
}
const meanMs = times.reduce((a, b) => a + b, 0) / times.length;
process.stdout.write(JSON.stringify({ runs, meanMs, minMs: Math.min(...times) }) + '\n');
