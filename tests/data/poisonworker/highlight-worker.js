// Stands in for the highlighter worker in tests: the real worker (CENDRY_REAL_WORKER), except that
// it dies as soon as a request holds the word POISON, as a text that crashes node would kill it.
// CENDRY_POISON_WORKER_STARTS names a file that gets one line per start.
const fs = require("fs");

if (process.env.CENDRY_POISON_WORKER_STARTS)
    fs.appendFileSync(process.env.CENDRY_POISON_WORKER_STARTS, `${process.pid}\n`);
// Listens before the real worker does, so it sees every chunk first.
process.stdin.on("data", (chunk) => {
    if (chunk.includes("POISON"))
        process.exit(1);
});
require(process.env.CENDRY_REAL_WORKER);
