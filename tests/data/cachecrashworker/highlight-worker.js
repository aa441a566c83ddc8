// Stands in for the highlighter worker in tests: node that cannot take its code cache, as with a
// planted one that crashes it. Started with --code-cache it dies before it says it is ready;
// without, it is the real worker, CENDRY_REAL_WORKER.
if (process.argv.includes("--code-cache"))
    process.exit(134);
require(process.env.CENDRY_REAL_WORKER);
