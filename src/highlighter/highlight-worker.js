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

// Started as `node highlight-worker.js [--code-cache FILE]`. With a code cache, highlight.js is
// compiled from one script whose compiled code V8 keeps in FILE: a worker starts in a fraction of
// the time that reading and compiling its two hundred modules takes. The file is only a hint: one
// that is missing, foreign, damaged or made by another node or highlight.js is ignored and
// written anew.

const fs = require('fs');
const path = require('path');
const crypto = require('crypto');
const vm = require('vm');

const codeCacheFormat = 1;
// Far above what highlight.js compiles to; a larger file is not ours.
const codeCacheMaxBytes = 64 << 20;

function sha256(data) {
  return crypto.createHash('sha256').update(data).digest('hex');
}

function argumentAfter(name) {
  const at = process.argv.indexOf(name);
  return at >= 0 && at + 1 < process.argv.length ? process.argv[at + 1] : null;
}

// highlight.js's entry module and every module it requires, as one script that returns the
// entry's exports when run: the same modules, evaluated in the same order as require() does.
function bundledSource() {
  const entry = require.resolve('highlight.js');
  const lib = path.dirname(entry);
  const index = fs.readFileSync(entry, 'utf8');
  const modules = new Map([['index', index]]);
  for (const match of index.matchAll(/require\('\.\/([A-Za-z0-9_./-]+)'\)/g)) {
    const name = match[1].replace(/\.js$/, '');
    if (!modules.has(name)) modules.set(name, fs.readFileSync(path.join(lib, name + '.js'), 'utf8'));
  }
  let source = '(function () {\nconst definitions = {\n';
  for (const [name, text] of modules)
    source += JSON.stringify(name) + ': function (module, exports, require) {' + text + '\n},\n';
  source += `};
const loaded = new Map();
function load(name) {
  if (loaded.has(name)) return loaded.get(name).exports;
  const definition = definitions[name];
  if (!definition) throw new Error('highlight.js module outside the bundle: ' + name);
  const module = { exports: {} };
  loaded.set(name, module);
  definition(module, module.exports, (specifier) => load(String(specifier).replace(/^\\.\\//, '').replace(/\\.js$/, '')));
  return module.exports;
}
return load('index');
})()`;
  return source;
}

// The cached data in FILE when it was made for exactly this source, node and V8; else null.
// Opened without following a link and without blocking, so that a link, a pipe or a device
// planted in its place is never read.
function readCodeCache(file, sourceHash) {
  let fd = -1;
  try {
    fd = fs.openSync(file, fs.constants.O_RDONLY | fs.constants.O_NOFOLLOW | fs.constants.O_NONBLOCK);
    const stat = fs.fstatSync(fd);
    if (!stat.isFile() || stat.size > codeCacheMaxBytes || stat.size < 2) return null;
    const all = Buffer.alloc(stat.size);
    let read = 0;
    while (read < all.length) {
      const n = fs.readSync(fd, all, read, all.length - read, read);
      if (n <= 0) return null;
      read += n;
    }
    const newline = all.indexOf(10);
    if (newline < 0 || newline > 4096) return null;
    const header = JSON.parse(all.subarray(0, newline).toString('utf8'));
    const data = all.subarray(newline + 1);
    if (
      !header ||
      header.format !== codeCacheFormat ||
      header.node !== process.version ||
      header.v8 !== process.versions.v8 ||
      header.source !== sourceHash ||
      header.bytes !== data.length ||
      header.sha256 !== sha256(data)
    )
      return null;
    return data;
  } catch (error) {
    return null;
  } finally {
    if (fd >= 0) fs.closeSync(fd);
  }
}

// Written beside the file and renamed over it, so that a reader sees a whole file or none.
function writeCodeCache(file, sourceHash, data) {
  const header = {
    format: codeCacheFormat,
    node: process.version,
    v8: process.versions.v8,
    source: sourceHash,
    bytes: data.length,
    sha256: sha256(data),
  };
  const temporary = file + '.' + process.pid + '.tmp';
  try {
    fs.mkdirSync(path.dirname(file), { recursive: true, mode: 0o700 });
    fs.writeFileSync(temporary, Buffer.concat([Buffer.from(JSON.stringify(header) + '\n', 'utf8'), data]), {
      mode: 0o600,
      flag: 'wx',
    });
    fs.renameSync(temporary, file);
  } catch (error) {
    try {
      fs.unlinkSync(temporary);
    } catch (ignored) {}
  }
}

// Set when this worker should leave a code cache behind for the next ones.
let saveCodeCache = null;

function loadHighlightJs() {
  const cacheFile = argumentAfter('--code-cache');
  if (cacheFile) {
    try {
      const source = bundledSource();
      const sourceHash = sha256(source);
      const cachedData = readCodeCache(cacheFile, sourceHash) || undefined;
      const script = new vm.Script(source, { filename: 'highlight.js-bundle.js', cachedData });
      const loaded = script.runInThisContext();
      if (!cachedData || script.cachedDataRejected)
        saveCodeCache = () => writeCodeCache(cacheFile, sourceHash, script.createCachedData());
      return loaded;
    } catch (error) {
      saveCodeCache = null;
    }
  }
  return require('highlight.js');
}

let hljs;
try {
  hljs = loadHighlightJs();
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

// The code cache is made once the worker has answered and nothing waits: by then it holds the
// functions that highlighting compiled too, and making it delays no answer.
const codeCacheQuietMs = 300;
let codeCacheTimer = null;

function saveCodeCacheWhenQuiet() {
  if (!saveCodeCache) return;
  if (codeCacheTimer) clearTimeout(codeCacheTimer);
  codeCacheTimer = setTimeout(() => {
    const save = saveCodeCache;
    saveCodeCache = null;
    save();
  }, codeCacheQuietMs);
}

process.stdin.on('data', (chunk) => {
  chunks.push(chunk);
  buffered += chunk.length;
  pump();
  saveCodeCacheWhenQuiet();
});
process.stdin.on('end', () => {
  if (saveCodeCache && codeCacheTimer) saveCodeCache();
  process.exit(0);
});
process.stdout.on('error', () => process.exit(0));

process.stdout.write(JSON.stringify({ ready: true, version: hljs.versionString }) + '\n');
