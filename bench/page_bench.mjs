// The page's size and speed, for `make bench`: what a server sends of it (gzip), the time from
// loading it to its first converted file, and the corpus converted in the page against the CLI.
// Medians of RUNS runs (5 by default), in headless Chromium as the page's test drives it.
// Usage: node page_bench.mjs TUNEWRIGHT_CLI BUILD_WEB_DIR [CORPUS_DIR]
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';
import { findChromium, serve } from '../tests/web/page_server.mjs';

const [cliArg, buildArg, corpusArg] = process.argv.slice(2);
const cli = resolve(cliArg);
const build = resolve(buildArg);
const top = resolve(fileURLToPath(import.meta.url), '../..');
const corpus = corpusArg ?? join(top, 'tests/data/corpus');
const pageDir = join(build, 'page');
const runs = Number(process.env.RUNS ?? 5);
const require = createRequire(join(build, 'npm', 'node_modules', '.'));
const puppeteer = require('puppeteer-core');

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const filesOf = (folder) => readdirSync(folder, { withFileTypes: true }).flatMap((entry) => (
    entry.isDirectory() ? filesOf(join(folder, entry.name)) : [join(folder, entry.name)]));

// What loading the page transfers: every file it requests, gzipped as a server sends it.
const sent = filesOf(pageDir).filter((path) => !/LICENSE$/.test(path));
const gzipped = sent.map((path) => [relative(pageDir, path), statSync(path).size, gzipSync(readFileSync(path), { level: 9 }).length]);
const total = gzipped.reduce((sum, [, , size]) => sum + size, 0);

const server = await serve(pageDir);
const origin = `http://127.0.0.1:${server.address().port}`;
const work = mkdtempSync(join(tmpdir(), 'tunewright-page-bench-'));
const browser = await puppeteer.launch({
    executablePath: findChromium(), headless: true, userDataDir: join(work, 'profile'),
    args: ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
        '--disable-component-update', '--disable-sync', ...(process.getuid?.() === 0 ? ['--no-sandbox'] : [])],
});
try {
    const folder = join(work, 'corpus');
    mkdirSync(folder);
    const tunes = readFileSync(join(corpus, 'real-tunes.txt'), 'latin1').split('\n').filter((line) => line !== '');
    tunes.forEach((tune, index) => writeFileSync(join(folder, `tune${String(index).padStart(4, '0')}.txt`), `${tune}\n`, 'latin1'));
    const sources = readdirSync(folder).sort();
    const entertainer = readFileSync(join(top, 'examples/entertainer.txt'), 'latin1');

    const page = await browser.newPage();
    const firsts = [];
    const inPage = [];
    const withPicker = [];
    const byCli = [];
    const floor = [];
    const splitInPage = [];
    const splitByCli = [];
    const collection = join(corpus, 'real-tunes.txt');
    // Where the page's time goes, as it measures it (app.js): asking the browser for the files'
    // bytes, waiting for them, the core's work, the log's DOM, the breaths that let the page draw,
    // the zip's making and its download.
    const spent = { asking: [], reading: [], converting: [], drawing: [], yielding: [], delivering: [] };
    for (let run = 0; run < runs; run += 1) {
        // From the start of loading to the first file's line: the page, its core and one convert.
        const started = Date.now();
        await page.goto(`${origin}/`);
        await page.waitForSelector('html[data-ready="true"]');
        await page.evaluate((text) => {
            const data = new DataTransfer();
            data.items.add(new File([text], 'entertainer.txt'));
            document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
        }, entertainer);
        await page.waitForSelector('#log li.converted');
        firsts.push(Date.now() - started);

        // The corpus, from the picker's answer to the batch's last line.
        await page.waitForFileChooser({ timeout: 1 }).catch(() => null);
        const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#convert')]);
        const picked = Date.now();
        await chooser.accept(sources.map((name) => join(folder, name)));
        await page.waitForFunction(() => performance.getEntriesByName('tunewright-batch').length === 2,
            { timeout: 120_000, polling: 50 });
        withPicker.push(Date.now() - picked);
        // The page's own part: from the change of the file input to the batch's last line.
        inPage.push(await page.evaluate(() => performance.getEntriesByName('tunewright-batch')[1].duration));
        const parts = await page.evaluate((names) => names.map((part) => [part,
            performance.getEntriesByName(`tunewright-batch-${part}`)[1].duration]), Object.keys(spent));
        for (const [part, duration] of parts) spent[part].push(duration);

        // The browser's own part: the same picked files read with nothing else done, in the
        // quickest of its ways: 64 reads ahead, each by arrayBuffer() or by the stream the page reads.
        floor.push(await page.evaluate(async () => {
            const files = [...document.getElementById('convert-files').files];
            const timedRead = async (read) => {
                const started = performance.now();
                const reads = [];
                let next = 0;
                const fill = () => { while (next < files.length && reads.length < 64) reads.push(read(files[next++])); };
                fill();
                for (let i = 0; i < files.length; i += 1) {
                    await reads.shift();
                    if (reads.length < 32) fill();
                }
                return performance.now() - started;
            };
            const streamed = async (file) => {
                const reader = file.stream().getReader();
                while (!(await reader.read()).done);
            };
            return Math.min(await timedRead((file) => file.arrayBuffer()), await timedRead(streamed));
        }));

        const cliStarted = Date.now();
        spawnSync(cli, ['convert', '--first-id', '100', '--', ...sources], { cwd: folder, stdio: 'ignore' });
        byCli.push(Date.now() - cliStarted);
        for (const name of readdirSync(folder)) if (name.endsWith('.re')) rmSync(join(folder, name));

        // The corpus as the one collection file it is: picked, its failed line offering the
        // split, and "Split into tunes and convert…", from the picker's answer to the last line but
        // for the click; against the CLI's split into a folder piped to its convert.
        const [again] = await Promise.all([page.waitForFileChooser(), page.click('#convert')]);
        await again.accept([collection]);
        await page.waitForFunction(() => performance.getEntriesByName('tunewright-batch').length === 3, { polling: 20 });
        await page.click('#split');
        await page.waitForFunction(() => performance.getEntriesByName('tunewright-split').length === 1, { polling: 20 });
        splitInPage.push(await page.evaluate(() => performance.getEntriesByName('tunewright-batch')[2].duration +
            performance.getEntriesByName('tunewright-split')[0].duration));
        const tunesFolder = join(work, 'tunes');
        const splitStarted = Date.now();
        spawnSync('sh', ['-c', '"$0" split --into "$1" "$2" | "$0" convert --first-id 100 --files-from -', cli, tunesFolder, collection],
            { stdio: 'ignore' });
        splitByCli.push(Date.now() - splitStarted);
        rmSync(tunesFolder, { recursive: true, force: true });
    }
    for (const [name, size, zipped] of gzipped) console.log(`page_bench: ${name} ${size} bytes, ${zipped} gzipped`);
    console.log(`page_bench: the page transfers ${total} bytes gzipped (goal: under 1 MB)`);
    console.log(`page_bench: load to the first converted file ${median(firsts)} ms, median of ${runs} (goal: under 1 s)`);
    console.log(`page_bench: the corpus (${sources.length} files) in the page ${median(inPage).toFixed(0)} ms ` +
        `(${median(withPicker)} ms from the driver's answer to the picker), the CLI ${median(byCli)} ms: ` +
        `${(median(inPage) / median(byCli)).toFixed(2)} times (goal: under 3)`);
    console.log(`page_bench: the browser alone, reading the same picked files with nothing else done, ${median(floor).toFixed(0)} ms ` +
        `(${(median(floor) / median(byCli)).toFixed(2)} times the CLI's whole run)`);
    console.log(`page_bench: the corpus as its collection file, split and converted, in the page ${median(splitInPage).toFixed(0)} ms, ` +
        `the CLI's split | convert ${median(splitByCli)} ms: ${(median(splitInPage) / median(splitByCli)).toFixed(2)} times (goal: under 3)`);
    console.log(`page_bench: of the page's time (medians): ${Object.entries(spent)
        .map(([part, durations]) => `${part} ${median(durations).toFixed(0)} ms`).join(', ')}`);
} finally {
    await browser.close();
    server.close();
    rmSync(work, { recursive: true, force: true });
}
