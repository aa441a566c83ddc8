// Stands in for the highlighter worker in tests: a worker that hangs. It says it is ready, starts a
// child of its own that ignores the polite signals too, then reads requests and never answers; it
// ignores SIGTERM, SIGINT, SIGHUP and the end of its input, so that only SIGKILL ends it.
// CENDRY_FAKE_WORKER_REPORTS names a folder that receives one file per worker, named after the
// worker's process id and holding "{worker id} {child id}".
const fs = require("fs");
const path = require("path");
const { spawn } = require("child_process");

for (const name of ["SIGTERM", "SIGINT", "SIGHUP"])
    process.on(name, () => {});
// A signal ignored before exec stays ignored in the program run.
const child = spawn("/bin/sh", ["-c", "trap '' TERM INT HUP; exec sleep 1000"], { stdio: "ignore" });

const reports = process.env.CENDRY_FAKE_WORKER_REPORTS;
if (reports) {
    const report = path.join(reports, String(process.pid));
    fs.writeFileSync(report + ".partial", `${process.pid} ${child.pid}\n`);
    fs.renameSync(report + ".partial", report);
}

process.stdin.on("data", () => {});
process.stdin.on("end", () => {});
process.stdout.write(JSON.stringify({ ready: true, version: "hung" }) + "\n");
setInterval(() => {}, 1 << 30);
