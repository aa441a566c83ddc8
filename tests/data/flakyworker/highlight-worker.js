// Stands in for the highlighter worker in tests: a worker that dies a given number of times, then
// works. CENDRY_FLAKY_WORKER_COUNTER names a file that counts the starts; the first
// CENDRY_FLAKY_WORKER_DEATHS starts die, before saying they are ready when
// CENDRY_FLAKY_WORKER_DIES is "start", at their first request otherwise; later starts run the
// real worker, CENDRY_REAL_WORKER.
const fs = require("fs");

const counter = process.env.CENDRY_FLAKY_WORKER_COUNTER;
let starts = 0;
try {
    starts = Number(fs.readFileSync(counter, "utf8")) || 0;
} catch (error) {}
fs.writeFileSync(counter, String(starts + 1));

if (starts >= Number(process.env.CENDRY_FLAKY_WORKER_DEATHS)) {
    require(process.env.CENDRY_REAL_WORKER);
} else if (process.env.CENDRY_FLAKY_WORKER_DIES === "start") {
    process.exit(1);
} else {
    process.stdout.write(JSON.stringify({ ready: true, version: "flaky" }) + "\n");
    process.stdin.once("data", () => process.exit(1));
}
