// Stands in for tsserver.js in tests. CENDRY_FAKE_TSSERVER_LOG names a file that receives
// every request line; CENDRY_FAKE_TSSERVER_MODE chooses the behaviour:
//   answer  – replies to "definition" and "references" with one span / reference at the
//             requested place, after an event, in several small writes
//   pairs   – like answer, but holds each lookup until a second one arrives and then
//             answers the later one first
//   silent  – reads requests but never answers
//   die     – kills itself when a "definition" or "references" request arrives, leaving
//             behind a helper process that keeps its standard output open
const fs = require("fs");
const readline = require("readline");

const log = process.env.CENDRY_FAKE_TSSERVER_LOG;
const mode = process.env.CENDRY_FAKE_TSSERVER_MODE || "answer";

function frame(message) {
    const json = JSON.stringify(message) + "\n";
    return "Content-Length: " + Buffer.byteLength(json, "utf8") + "\r\n\r\n" + json;
}

function writeInPieces(text) {
    const pieces = [text.slice(0, 7), text.slice(7, 30), text.slice(30)];
    for (const piece of pieces)
        process.stdout.write(piece);
}

if (mode === "die") {
    require("child_process").spawn(process.execPath, ["-e", "setInterval(() => {}, 100000)"],
        { stdio: ["ignore", "inherit", "ignore"] });
}

const input = readline.createInterface({ input: process.stdin });
input.on("line", (line) => {
    if (log)
        fs.appendFileSync(log, line + "\n");
    const request = JSON.parse(line);
    if (request.command !== "definition" && request.command !== "references")
        return;
    if (mode === "silent")
        return;
    if (mode === "die")
        process.kill(process.pid, "SIGKILL");
    if (mode === "pairs") {
        held.push(request);
        if (held.length === 2) {
            answer(held[1]);
            answer(held[0]);
            held.length = 0;
        }
        return;
    }
    answer(request);
});
input.on("close", () => process.exit(0));

const held = [];

// The requested line of the file, as the real service gives it; a stand-in when there is none.
function lineText(args) {
    let lines = [];
    try {
        lines = fs.readFileSync(args.file, "utf8").split("\n");
    } catch (error) {
    }
    return args.line <= lines.length && lines[args.line - 1] !== "" ? lines[args.line - 1] : "\tfake();";
}

function answer(request) {
    const args = request.arguments;
    const start = { line: args.line, offset: args.offset };
    const body = request.command === "definition"
        ? [{ file: args.file, start, end: { line: args.line + 1, offset: 1 } }]
        : { symbolName: "fake", refs: [{ file: args.file, start, lineText: lineText(args), isDefinition: true }] };
    writeInPieces(frame({ seq: 0, type: "event", event: "projectLoadingStart", body: {} })
        + frame({ seq: 0, type: "response", command: request.command, request_seq: request.seq, success: true, body }));
}
