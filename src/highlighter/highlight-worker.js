'use strict';
// Long-lived highlighting worker. Answers token runs instead of HTML so that the application can
// colour its own text with its own theme table.
//
// Protocol on stdin/stdout, one request at a time per worker, answered in order:
//   request:  a JSON header line {"id", "language" (string or null: detect), "ignoreIllegals",
//             "bytes"} followed by exactly `bytes` bytes of UTF-8 text.
//   response: a JSON header line {"id", "ok", "language", "length", "keys", "count"} followed by
//             count × 3 little-endian int32 values: start, end (UTF-16 offsets, end exclusive)
//             and an index into `keys`. A key is the stack of highlight.js scopes around the
//             run, outermost first, joined with " ". Runs outside every scope are left out.
// On start the worker writes one line {"ready": true, "version"} (or {"ready": false, "error"}
// before exiting) so that the client knows whether highlight.js could be loaded.

let hljs;
try {
  hljs = require('highlight.js');
} catch (error) {
  process.stdout.write(JSON.stringify({ ready: false, error: String(error && error.message) }) + '\n');
  process.exit(3);
}

// Keys are interned per request; sub-language emitters share the table of their request.
let keyIndex = new Map();
let keyList = [];

function intern(key) {
  let index = keyIndex.get(key);
  if (index === undefined) {
    index = keyList.length;
    keyList.push(key);
    keyIndex.set(key, index);
  }
  return index;
}

// An emitter that records flat runs instead of building a tree and rendering HTML.
class RunEmitter {
  constructor() {
    this.position = 0;
    this.keys = [''];
    this.runs = []; // start, end, key index (key '' included; filtered at the end)
  }

  get currentKey() {
    return this.keys[this.keys.length - 1];
  }

  pushRun(start, end, index) {
    const runs = this.runs;
    const n = runs.length;
    if (n > 0 && runs[n - 2] === start && runs[n - 1] === index) {
      runs[n - 2] = end;
      return;
    }
    runs.push(start, end, index);
  }

  addText(text) {
    if (text === '') return;
    const start = this.position;
    this.position += text.length;
    this.pushRun(start, this.position, intern(this.currentKey));
  }

  openNode(scope) {
    const parent = this.currentKey;
    this.keys.push(parent === '' ? scope : parent + ' ' + scope);
  }

  startScope(scope) {
    this.openNode(scope);
  }

  closeNode() {
    if (this.keys.length > 1) this.keys.pop();
  }

  endScope() {
    this.closeNode();
  }

  __addSublanguage(emitter, name) {
    const offset = this.position;
    let prefix = this.currentKey;
    if (name) prefix = prefix === '' ? 'language:' + name : prefix + ' language:' + name;
    const runs = emitter.runs;
    for (let i = 0; i < runs.length; i += 3) {
      const inner = keyList[runs[i + 2]];
      const key = inner === '' ? prefix : prefix === '' ? inner : prefix + ' ' + inner;
      this.pushRun(runs[i] + offset, runs[i + 1] + offset, intern(key));
    }
    this.position += emitter.position;
  }

  finalize() {
    this.keys.length = 1;
    return true;
  }

  toHTML() {
    return '';
  }
}

hljs.configure({ __emitter: RunEmitter });

function highlight(header, text) {
  keyIndex = new Map();
  keyList = [];
  const options = { ignoreIllegals: header.ignoreIllegals !== false };
  let result;
  if (typeof header.language === 'string') {
    if (!hljs.getLanguage(header.language)) return { id: header.id, ok: false, error: 'unknown language' };
    result = hljs.highlight(text, { language: header.language, ignoreIllegals: options.ignoreIllegals });
  } else {
    result = hljs.highlightAuto(text);
  }
  const emitter = result._emitter;
  if (!(emitter instanceof RunEmitter) || emitter.position !== text.length || result.illegal)
    return { id: header.id, ok: false, error: 'incomplete result' };

  // Re-number the keys that are used by scoped runs, dropping unscoped text.
  const used = new Map();
  const keys = [];
  const runs = emitter.runs;
  const out = new Int32Array(runs.length);
  let n = 0;
  for (let i = 0; i < runs.length; i += 3) {
    const key = keyList[runs[i + 2]];
    if (key === '') continue;
    let index = used.get(key);
    if (index === undefined) {
      index = keys.length;
      keys.push(key);
      used.set(key, index);
    }
    out[n++] = runs[i];
    out[n++] = runs[i + 1];
    out[n++] = index;
  }
  return { id: header.id, ok: true, language: result.language || null, length: text.length, keys, count: n / 3, data: out.subarray(0, n) };
}

function respond(response) {
  const data = response.data;
  delete response.data;
  const line = Buffer.from(JSON.stringify(response) + '\n', 'utf8');
  if (!data || data.length === 0) {
    process.stdout.write(line);
    return;
  }
  const bytes = Buffer.from(data.buffer, data.byteOffset, data.byteLength);
  process.stdout.write(Buffer.concat([line, bytes]));
}

// Incoming bytes, kept as a list of chunks so that a large text is copied once.
let chunks = [];
let buffered = 0;
let pendingHeader = null;

function take(count) {
  const all = chunks.length === 1 ? chunks[0] : Buffer.concat(chunks, buffered);
  const head = all.subarray(0, count);
  const rest = all.subarray(count);
  chunks = rest.length ? [rest] : [];
  buffered = rest.length;
  return head;
}

function pump() {
  for (;;) {
    if (pendingHeader === null) {
      if (buffered === 0) return;
      const all = chunks.length === 1 ? chunks[0] : Buffer.concat(chunks, buffered);
      chunks = [all];
      const newline = all.indexOf(10);
      if (newline < 0) return;
      const line = take(newline + 1).toString('utf8');
      try {
        pendingHeader = JSON.parse(line);
      } catch (error) {
        respond({ id: null, ok: false, error: 'bad header' });
        continue;
      }
      if (!(pendingHeader.bytes >= 0)) pendingHeader.bytes = 0;
    }
    if (buffered < pendingHeader.bytes) return;
    const header = pendingHeader;
    pendingHeader = null;
    const text = take(header.bytes).toString('utf8');
    let response;
    try {
      response = highlight(header, text);
    } catch (error) {
      response = { id: header.id, ok: false, error: String(error && error.message) };
    }
    respond(response);
  }
}

process.stdin.on('data', (chunk) => {
  chunks.push(chunk);
  buffered += chunk.length;
  pump();
});
process.stdin.on('end', () => process.exit(0));
process.stdout.on('error', () => process.exit(0));

process.stdout.write(JSON.stringify({ ready: true, version: hljs.versionString }) + '\n');
