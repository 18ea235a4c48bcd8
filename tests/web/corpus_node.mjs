// The page's core against the CLI: every tune of the corpus (one file a tune, the multi-line
// files) and the MIDI fixtures, converted by tunewright-cli in a folder and by the WebAssembly
// module in Node.js, must give the same RE files byte for byte, the same log lines and the same
// reasons, and `show` says the same of the RE files. Prints how long each took.
// Usage: node corpus_node.mjs TUNEWRIGHT_CLI WASM_DIR [CORPUS_DIR]
import { execFileSync, spawnSync } from 'node:child_process';
import { copyFileSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const [cliArg, wasmDir, corpusArg] = process.argv.slice(2);
const cli = resolve(cliArg);
const top = resolve(fileURLToPath(import.meta.url), '../../..');
const corpus = corpusArg ?? join(top, 'tests/data/corpus');
const { default: createTunewright } = await import(resolve(wasmDir, 'tunewright-core.js'));
const core = await createTunewright({
    wasmBinary: readFileSync(join(wasmDir, 'tunewright-core.wasm')),
});

function runShow(folder, names) {
    const run = spawnSync(cli, ['show', '--', ...names], { cwd: folder, encoding: 'latin1' });
    if (run.status !== 0) throw new Error(`show ended with ${run.status ?? run.error}: ${run.stderr}`);
    return run.stdout;
}

const work = mkdtempSync(join(tmpdir(), 'tunewright-web-corpus-'));
let failures = 0;
const fail = (message) => {
    failures += 1;
    console.error(`corpus_node: ${message}`);
};
try {
    const lines = readFileSync(join(corpus, 'real-tunes.txt'), 'latin1').split('\n');
    if (lines.at(-1) === '') lines.pop();
    lines.forEach((line, index) => {
        writeFileSync(join(work, `tune${String(index).padStart(4, '0')}.txt`), line + '\n', 'latin1');
    });
    for (const name of readdirSync(join(corpus, 'multiline'))) {
        copyFileSync(join(corpus, 'multiline', name), join(work, name));
    }
    for (const name of readdirSync(join(top, 'tests/data/midi'))) {
        if (name.endsWith('.mid')) copyFileSync(join(top, 'tests/data/midi', name), join(work, name));
    }
    // Byte order, as the shell lists them under LC_ALL=C.
    const sources = readdirSync(work).sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));

    const started = performance.now();
    const run = spawnSync(cli, ['convert', '--first-id', '100', '--', ...sources], {
        cwd: work, encoding: 'latin1', env: { ...process.env, LC_ALL: 'C.UTF-8' },
    });
    const cliMs = performance.now() - started;
    if (run.status !== 0 && run.status !== 1) {
        throw new Error(`the CLI ended with ${run.status ?? run.error}: ${run.stderr}`);
    }

    const out = [];
    const err = [];
    const written = new Map();
    const inputs = sources.map((name) => [name, readFileSync(join(work, name))]);
    const coreStarted = performance.now();
    let id = 100;
    for (const [name, bytes] of inputs) {
        const outcome = core.convert(name, bytes, id);
        out.push(outcome.line);
        err.push(...outcome.warnings);
        if (outcome.ok) {
            written.set(outcome.reName, outcome.bytes);
            id = (id + 1) | 0;
        } else {
            err.push(outcome.message);
        }
    }
    const coreMs = performance.now() - coreStarted;

    const compareLines = (what, cliText, coreLines) => {
        const cliLines = cliText.split('\n');
        cliLines.pop();
        if (cliLines.length !== coreLines.length) {
            fail(`${what}: the CLI wrote ${cliLines.length} lines, the module ${coreLines.length}`);
        }
        cliLines.forEach((line, index) => {
            if (line !== Buffer.from(coreLines[index] ?? '', 'utf8').toString('latin1')) {
                fail(`${what} line ${index + 1}: CLI '${line}', module '${coreLines[index]}'`);
            }
        });
    };
    compareLines('standard output', run.stdout, out);
    compareLines('standard error', run.stderr, err);

    const reFiles = readdirSync(work).filter((name) => name.endsWith('.re'));
    if (reFiles.length !== written.size) {
        fail(`the CLI wrote ${reFiles.length} RE files, the module ${written.size}`);
    }
    for (const name of reFiles) {
        const expected = readFileSync(join(work, name));
        const got = written.get(name);
        if (!got || Buffer.compare(expected, Buffer.from(got)) !== 0) fail(`${name} differs`);
    }
    // What `show` says of every RE file, from the same bytes.
    const shown = runShow(work, reFiles);
    const coreShown = reFiles.map((name) => core.show(name, readFileSync(join(work, name))).text).join('');
    if (shown !== coreShown) fail('what show says of the RE files differs');
    const failed = out.filter((line) => line.endsWith(' -> Convertion FAILED')).length;
    if (written.size === 0 || failed === 0) fail('the corpus should hold tunes that convert and tunes that fail');
    console.log(`corpus_node: ${sources.length} sources, ${written.size} RE files and ` +
        `${failed} failures alike; the module ${coreMs.toFixed(1)} ms, ` +
        `the CLI (a process, files on disk) ${cliMs.toFixed(1)} ms`);
} finally {
    rmSync(work, { recursive: true, force: true });
}
process.exit(failures === 0 ? 0 : 1);
