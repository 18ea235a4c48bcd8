// The page's core against the CLI: every tune of the corpus (one file a tune, the multi-line
// files) and the MIDI, iMelody and OTT fixtures, converted by tunewright-cli in a folder and by
// the WebAssembly module in Node.js, must give the same RE files byte for byte, the same log
// lines and the same reasons; `show` says the same of every source and every RE file; every RE
// file exported to each format the module writes (and to WAV by the page's writer) gives the
// CLI's bytes and messages. Prints how long each took.
// Usage: node corpus_node.mjs TUNEWRIGHT_CLI WASM_DIR [CORPUS_DIR]
import { execFileSync, spawnSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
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

const { wavFile } = await import(join(top, 'web/wav.js'));

// Runs the CLI in `folder`; it may say that some files failed (1), nothing worse.
function runCli(folder, args) {
    const run = spawnSync(cli, args, {
        cwd: folder, encoding: 'latin1', maxBuffer: 1 << 28, env: { ...process.env, LC_ALL: 'C.UTF-8' },
    });
    if (run.status !== 0 && run.status !== 1) {
        throw new Error(`${args[0]} ended with ${run.status ?? run.error}: ${run.stderr}`);
    }
    return run;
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
    const fixtures = [['midi', '.mid'], ['imelody/gammu', '.imy'], ['imelody/hand', '.imy'], ['ott', '.ott']];
    for (const [folder, extension] of fixtures) {
        for (const name of readdirSync(join(top, 'tests/data', folder))) {
            if (name.endsWith(extension)) copyFileSync(join(top, 'tests/data', folder, name), join(work, name));
        }
    }
    // Byte order, as the shell lists them under LC_ALL=C.
    const sources = readdirSync(work).sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));

    const started = performance.now();
    const run = runCli(work, ['convert', '--first-id', '100', '--', ...sources]);
    const cliMs = performance.now() - started;

    const out = [];
    const err = [];
    const written = new Map();
    const failedOutcomes = [];
    const inputs = sources.map((name) => [name, readFileSync(join(work, name))]);
    const coreStarted = performance.now();
    let id = 100;
    for (const [name, bytes] of inputs) {
        const outcome = core.convert(name, bytes, id, null);
        out.push(outcome.line);
        err.push(...outcome.warnings);
        if (outcome.ok) {
            written.set(outcome.reName, outcome.bytes);
            id = (id + 1) | 0;
        } else {
            err.push(outcome.message);
            failedOutcomes.push(outcome);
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
    // What `show` says of every source and every RE file, from the same bytes.
    const shownFiles = [...sources, ...reFiles];
    const shown = runCli(work, ['show', '--', ...shownFiles]);
    const coreOut = [];
    const coreErr = [];
    for (const name of shownFiles) {
        const outcome = core.show(name, readFileSync(join(work, name)), null);
        if (outcome.text !== '') coreOut.push(...outcome.text.split('\n').slice(0, -1));
        coreErr.push(...outcome.messages);
    }
    compareLines('show', shown.stdout, coreOut);
    compareLines('show on standard error', shown.stderr, coreErr);

    // Every RE file exported, in a folder of their own, by each writer row and by the page's WAV
    // writer over the renderer's samples.
    const exports = join(work, 'exports');
    mkdirSync(exports);
    for (const name of reFiles) copyFileSync(join(work, name), join(exports, name));
    const formats = core.exportFormats().map((format) => format.name);
    let exported = 0;
    for (const to of [...formats, 'wav']) {
        const cliRun = runCli(exports, ['export', '--to', to, '--', ...reFiles]);
        const messages = [];
        for (const name of reFiles) {
            const bytes = readFileSync(join(exports, name));
            let fileName = `${name.slice(0, -3)}.${to}`;
            let got;
            if (to === 'wav') {
                const rendered = core.render(name, bytes, core.defaultSampleRate, false, null);
                got = rendered.ok ? wavFile(rendered.samples, rendered.sampleRate) : undefined;
            } else {
                const outcome = core.exportTune(name, bytes, to, null);
                if (!outcome.ok) {
                    fail(`${name} to ${to}: ${outcome.message}`);
                    continue;
                }
                ({ fileName } = outcome);
                messages.push(...outcome.messages);
                got = outcome.bytes;
            }
            const expected = readFileSync(join(exports, fileName));
            if (!got || Buffer.compare(expected, Buffer.from(got)) !== 0) fail(`${fileName} differs`);
            exported += 1;
        }
        compareLines(`export --to ${to} on standard error`, cliRun.stderr, messages);
    }
    // The MIDI dialog's choices: each MIDI fixture's last part, from 1 s, 5 s long, moved up two
    // semitones, converted as the CLI's options convert it.
    const chosen = join(work, 'chosen');
    mkdirSync(chosen);
    let choices = 0;
    for (const name of sources.filter((source) => source.endsWith('.mid'))) {
        const bytes = readFileSync(join(work, name));
        const listed = core.midiParts(name, bytes);
        if (!listed.ok || listed.parts.length === 0) continue;
        const part = listed.parts.at(-1);
        const choice = { track: part.track, channel: part.sharesTrack ? part.channel : null, start: 1, seconds: 5, transpose: 2 };
        copyFileSync(join(work, name), join(chosen, name));
        const args = ['convert', '--track', String(part.track), '--start', '1', '--seconds', '5', '--transpose', '2'];
        if (part.sharesTrack) args.push('--channel', String(part.channel));
        const cliRun = runCli(chosen, [...args, '--', name]);
        const outcome = core.convert(name, bytes, 100, choice);
        const onDisk = outcome.ok ? readFileSync(join(chosen, outcome.reName)) : Buffer.alloc(0);
        compareLines(`${name} with choices`, cliRun.stdout, [outcome.line]);
        compareLines(`${name} with choices on standard error`, cliRun.stderr,
            [...outcome.warnings, ...(outcome.ok ? [] : [outcome.message])]);
        if (outcome.ok && Buffer.compare(onDisk, Buffer.from(outcome.bytes)) !== 0) fail(`${name} with choices differs`);
        rmSync(join(chosen, name));
        choices += 1;
    }
    if (choices === 0) fail('no MIDI fixture has parts to choose');
    // A failed outcome carries what its reason's hint offers, for the page to make it an action:
    // the --transpose that fits the tune, the tunes of a collection; on the corpus, where the
    // reasons say so, and on a tune too low and a collection.
    const offers = [
        ...failedOutcomes,
        core.convert('low.txt', Buffer.from('Low:d=4,o=4,b=100:e,p,f\n'), 100, null),
        core.convert('collection.txt', readFileSync(join(top, 'examples/collection.txt')), 100, null),
    ];
    let offering = 0;
    for (const outcome of offers.filter((failed) => !failed.midi)) {
        const transpose = /--transpose (-?\d+)/.exec(outcome.reason)?.[1];
        const tunes = /it holds (\d+) tunes, one a line/.exec(outcome.reason)?.[1];
        if (outcome.fittingTranspose !== (transpose === undefined ? null : Number(transpose)) ||
            outcome.collectionTunes !== Number(tunes ?? 0)) {
            fail(`the outcome offers transpose ${outcome.fittingTranspose} and ${outcome.collectionTunes} tunes, its reason says ${outcome.reason}`);
        }
        if (transpose !== undefined || tunes !== undefined) offering += 1;
    }
    if (offers.at(-2).fittingTranspose !== 12 || offers.at(-1).collectionTunes !== 3) fail('a tune too low and a collection offer nothing');
    const failed = out.filter((line) => line.endsWith(' -> Convertion FAILED')).length;
    if (written.size === 0 || failed === 0) fail('the corpus should hold tunes that convert and tunes that fail');
    console.log(`corpus_node: ${sources.length} sources, ${written.size} RE files and ` +
        `${failed} failures alike (${offering} offering a transpose or a split); the module ${coreMs.toFixed(1)} ms, ` +
        `the CLI (a process, files on disk) ${cliMs.toFixed(1)} ms; ${shownFiles.length} files ` +
        `shown, ${exported} exported (${[...formats, 'wav'].join(', ')}) and ${choices} MIDI ` +
        'files with choices converted alike');
} finally {
    rmSync(work, { recursive: true, force: true });
}
process.exit(failures === 0 ? 0 : 1);
