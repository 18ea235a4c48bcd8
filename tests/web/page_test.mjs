// The page in a real browser: Debian's chromium, headless, driven by puppeteer-core, against the
// built page served from a loopback server of the test's own. Fails on any console message, on
// any request that leaves that server, and when the page's files differ from the CLI's.
// Usage: node page_test.mjs TUNEWRIGHT_CLI BUILD_WEB_DIR [CORPUS_DIR]
// (CHROMIUM names the browser when it is not `chromium` on PATH; SCREENSHOTS a folder for the
// desktop and phone screenshots, BUILD_WEB_DIR/screenshots by default)
import { spawnSync } from 'node:child_process';
import {
    copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, truncateSync, writeFileSync,
} from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { findChromium, serve } from './page_server.mjs';

const [cliArg, buildArg, corpusArg] = process.argv.slice(2);
const cli = resolve(cliArg);
const build = resolve(buildArg);
const top = resolve(fileURLToPath(import.meta.url), '../../..');
const corpus = corpusArg ?? join(top, 'tests/data/corpus');
const pageDir = join(build, 'page');
const shots = process.env.SCREENSHOTS ?? join(build, 'screenshots');
// The packages that tools/build-web.sh installed from web/package-lock.json.
const require = createRequire(join(build, 'npm', 'node_modules', '.'));
const puppeteer = require('puppeteer-core');
const { unzipSync } = require('fflate');

let failures = 0;
const check = (ok, message) => {
    if (!ok) {
        failures += 1;
        console.error(`page_test: ${message}`);
    }
    return ok;
};
const equalBytes = (a, b) => a.length === b.length && Buffer.compare(Buffer.from(a), Buffer.from(b)) === 0;

// The CLI in `folder`; answers its status, standard output and standard error.
function runCli(folder, ...args) {
    const run = spawnSync(cli, args, { cwd: folder, encoding: 'utf8', env: { ...process.env, LC_ALL: 'C.UTF-8' } });
    if (run.error) throw run.error;
    return { status: run.status, out: run.stdout, err: run.stderr };
}
const linesOf = (text) => text.split('\n').filter((line) => line !== '');

const work = mkdtempSync(join(tmpdir(), 'tunewright-page-test-'));
const downloads = join(work, 'downloads');
const profile = join(work, 'profile');
mkdirSync(downloads);
const server = await serve(pageDir);
const origin = `http://127.0.0.1:${server.address().port}`;
const browser = await puppeteer.launch({
    executablePath: findChromium(),
    headless: true,
    userDataDir: profile,
    args: [
        '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
        '--disable-background-networking', '--disable-component-update', '--disable-sync',
        ...(process.getuid?.() === 0 ? ['--no-sandbox'] : []),
    ],
});

try {
    const page = await browser.newPage();
    const messages = [];
    page.on('console', (message) => messages.push(`console ${message.type()}: ${message.text()}`));
    page.on('pageerror', (error) => messages.push(`page error: ${error.message}`));
    const outside = [];
    page.on('request', (request) => {
        const url = request.url();
        if (!url.startsWith(`${origin}/`) && !url.startsWith(`blob:${origin}/`)) outside.push(url);
    });
    const session = await page.createCDPSession();
    await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });

    // Waits for the download named `name`, and answers its bytes.
    const downloaded = async (name) => {
        const path = join(downloads, name);
        for (let waited = 0; waited < 20_000; waited += 50) {
            if (existsSync(path) && !existsSync(`${path}.crdownload`)) {
                const bytes = readFileSync(path);
                rmSync(path);
                return bytes;
            }
            await new Promise((done) => setTimeout(done, 50));
        }
        throw new Error(`no download ${name}`);
    };
    const logLines = () => page.$$eval('#log li', (items) => items.map((item) => ({
        text: item.textContent, title: item.title, kind: item.className,
    })));
    const waitForSummary = (pattern) => page.waitForFunction(
        (source) => [...document.querySelectorAll('#log li.notice')].some((item) => new RegExp(source).test(item.textContent)),
        { timeout: 60_000 }, pattern.source,
    );
    // Presses the button `id` from the keyboard, answering the file chooser it opens.
    const chooserFromKeys = async (id) => {
        await page.focus(`#${id}`);
        const [chooser] = await Promise.all([page.waitForFileChooser({ timeout: 5000 }), page.keyboard.press('Enter')]);
        return chooser;
    };

    await page.setViewport({ width: 1000, height: 760 });
    await page.goto(`${origin}/`);
    await page.waitForSelector('html[data-ready="true"]');
    // The driver takes the file choosers over from here on. The first wait for one turns that on,
    // but the key pressed with it may open a chooser before, which is lost: a wait that ends at
    // once turns it on beforehand.
    await page.waitForFileChooser({ timeout: 1 }).catch(() => null);
    check(await page.$eval('h1', (h) => h.textContent) === 'Tunewright 1.0b', 'the caption');
    check(await page.$eval('#first-id', (input) => input.value) === '100', 'First ID starts at 100');
    check(await page.$eval('label.first-id', (label) => label.textContent.trim()) === 'First ID:', 'the field\'s label');

    // The keyboard reaches every control, each with its accessible name.
    await page.focus('#convert');
    const order = ['convert', 'stamp', 'first-id'];
    for (const id of order.slice(1)) {
        await page.keyboard.press('Tab');
        check(await page.evaluate(() => document.activeElement.id) === id, `Tab reaches ${id}`);
    }
    const names = await page.accessibility.snapshot({ interestingOnly: true });
    const named = JSON.stringify(names);
    for (const name of ['Convert RTTL to RE', 'Corect RE IDs', 'First ID:', 'Log']) {
        check(named.includes(`"name":"${name}"`), `the accessible name "${name}"`);
    }

    // An invalid First ID: the error box says what the CLI says, and no picker opens.
    const corpusFolder = join(work, 'corpus');
    mkdirSync(corpusFolder);
    await page.$eval('#first-id', (input) => { input.value = ''; });
    await page.type('#first-id', '99999999999');
    const cliInvalid = runCli(work, 'convert', '--first-id', '99999999999', 'x.txt');
    await page.focus('#convert');
    await page.keyboard.press('Enter');
    await page.waitForSelector('#error[open]');
    const errorText = await page.$eval('#error-text', (p) => p.textContent);
    check(cliInvalid.err.includes(errorText), `the First ID's error: '${errorText}' against '${cliInvalid.err}'`);
    await page.keyboard.press('Enter');
    await page.waitForSelector('#error:not([open])');
    await page.$eval('#first-id', (input) => { input.value = ''; });
    await page.type('#first-id', '100');

    // The corpus through the file picker gives the CLI's RE files, log lines and reasons.
    const tunes = readFileSync(join(corpus, 'real-tunes.txt'), 'latin1').split('\n');
    if (tunes.at(-1) === '') tunes.pop();
    tunes.forEach((tune, index) => {
        writeFileSync(join(corpusFolder, `tune${String(index).padStart(4, '0')}.txt`), `${tune}\n`, 'latin1');
    });
    for (const name of readdirSync(join(corpus, 'multiline'))) copyFileSync(join(corpus, 'multiline', name), join(corpusFolder, name));
    for (const [folder, extension] of [['midi', '.mid'], ['imelody/gammu', '.imy'], ['imelody/hand', '.imy'], ['ott', '.ott']]) {
        for (const name of readdirSync(join(top, 'tests/data', folder))) {
            if (name.endsWith(extension)) copyFileSync(join(top, 'tests/data', folder, name), join(corpusFolder, name));
        }
    }
    const sources = readdirSync(corpusFolder).sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
    const cliRun = runCli(corpusFolder, 'convert', '--first-id', '100', '--', ...sources);
    const started = Date.now();
    const chooser = await chooserFromKeys('convert');
    await chooser.accept(sources.map((name) => join(corpusFolder, name)));
    await waitForSummary(/converted, .* failed$/);
    const corpusMs = Date.now() - started;
    const zip = unzipSync(await downloaded('tunewright-re-files.zip'));
    const lines = await logLines();
    const fileLines = lines.filter((line) => line.kind !== 'notice');
    check(JSON.stringify(fileLines.map((line) => line.text)) === JSON.stringify(linesOf(cliRun.out)),
        'the log lines are the CLI\'s');
    const reFiles = readdirSync(corpusFolder).filter((name) => name.endsWith('.re'));
    check(Object.keys(zip).length === reFiles.length, `the zip holds ${Object.keys(zip).length} RE files, the CLI wrote ${reFiles.length}`);
    let differing = 0;
    for (const name of reFiles) if (!zip[name] || !equalBytes(zip[name], readFileSync(join(corpusFolder, name)))) differing += 1;
    check(differing === 0, `${differing} RE files differ from the CLI's`);
    // Every failed line's reason, on hover, is what the CLI says of it (warnings aside).
    const reasons = fileLines.filter((line) => line.kind === 'failed')
        .map((line) => `${line.text.replace(/ -> Convertion FAILED$/, '')}: ${line.title}`);
    const cliReasons = linesOf(cliRun.err).filter((line) => reasons.includes(line));
    check(reasons.length > 0 && cliReasons.length === reasons.length, `${reasons.length - cliReasons.length} reasons differ from the CLI's`);
    const summary = lines.at(-1).text;
    check(summary === `${reFiles.length.toLocaleString('en-US')} converted, ${reasons.length} failed`, `the summary '${summary}'`);
    // The first failed line is selected, and focus shows its reason.
    await page.focus('#log');
    const detail = await page.$eval('#detail', (p) => p.textContent);
    check(detail === fileLines.find((line) => line.kind === 'failed').title, `the focused line's reason: '${detail}'`);
    console.log(`page_test: the corpus, ${sources.length} sources, converted in the page in ${corpusMs} ms`);

    // A file larger than the page reads costs no more than that: a MIDI file's line gives the
    // CLI's reason, as does one over MIDI's own limit that the page reads whole; an RTTL file,
    // which the CLI reads line by line, gets the page's own, and so does an RE file to renumber.
    const largeFolder = join(work, 'large');
    mkdirSync(largeFolder);
    const pageLimit = await page.evaluate(async () => (await import('./core.js').then((m) => m.loadCore())).largestPageFile);
    const largeFile = (name, size, head = Buffer.alloc(0)) => {
        writeFileSync(join(largeFolder, name), head);
        truncateSync(join(largeFolder, name), size);
        return join(largeFolder, name);
    };
    const midiHead = Buffer.from('4d546864000000060000000100604d54726b', 'hex');
    const large = [largeFile('huge.mid', pageLimit + 1, midiHead), largeFile('big.mid', 9 << 20, midiHead),
        largeFile('huge.txt', pageLimit + 1, Buffer.from('Huge:d=4,o=5,b=120:'))];
    const cliLarge = runCli(largeFolder, 'convert', '--', 'huge.mid', 'big.mid');
    const largeChooser = await chooserFromKeys('convert');
    await largeChooser.accept(large);
    await waitForSummary(/^0 converted, 3 failed$/);
    const largeLines = (await logLines()).filter((line) => line.kind === 'failed')
        .map((line) => `${line.text.replace(/ -> Convertion FAILED$/, '')}: ${line.title}`);
    check(JSON.stringify(largeLines.slice(0, 2)) === JSON.stringify(linesOf(cliLarge.err).slice(0, 2)),
        `the reasons of MIDI files too large: ${JSON.stringify(largeLines)} against ${cliLarge.err}`);
    check(largeLines[2] === `huge.txt: the file holds ${pageLimit + 1} bytes, more than the page reads (${pageLimit})`,
        `an RTTL file larger than the page reads: '${largeLines[2]}'`);
    const largeStamp = await chooserFromKeys('stamp');
    await largeStamp.accept([largeFile('huge.re', pageLimit + 4)]);
    await page.waitForSelector('#error[open]');
    const largeRefusal = await page.$eval('#error-text', (p) => p.textContent);
    check(largeRefusal === `huge.re: not an RE file: the file holds ${pageLimit + 4} bytes, more than the page reads (${pageLimit})`,
        `an RE file larger than the page reads: '${largeRefusal}'`);
    await page.keyboard.press('Escape');
    rmSync(largeFolder, { recursive: true });

    // Renumbering three RE files from the keyboard, against the CLI's stamp.
    const stampFolder = join(work, 'stamp');
    mkdirSync(stampFolder);
    const picked = ['tune0000.re', 'tune0001.re', 'tune0002.re'];
    for (const name of picked) copyFileSync(join(corpusFolder, name), join(stampFolder, name));
    await page.$eval('#first-id', (input) => { input.value = ''; });
    await page.type('#first-id', '-2');
    const stampChooser = await chooserFromKeys('stamp');
    await stampChooser.accept(picked.map((name) => join(corpusFolder, name)));
    await waitForSummary(/^3 renumbered$/);
    const stampedZip = unzipSync(await downloaded('tunewright-renumbered.zip'));
    const cliStamp = runCli(stampFolder, 'stamp', '--first-id', '-2', ...picked);
    for (const name of picked) check(equalBytes(stampedZip[name] ?? [], readFileSync(join(stampFolder, name))), `${name} renumbered as the CLI does`);
    const stampLines = (await logLines()).filter((line) => line.kind === 'stamped');
    check(JSON.stringify(stampLines.map((line) => line.text)) === JSON.stringify(linesOf(cliStamp.out)), 'the renumbering\'s lines');
    const firstWas = readFileSync(join(corpusFolder, picked[0])).readInt32BE(0);
    check(stampLines[0]?.title === `was ${firstWas}, now -2`, `the hover of a renumbered line: '${stampLines[0]?.title}'`);

    // A file that is not an RE file stops the renumbering with the CLI's words.
    writeFileSync(join(stampFolder, 'notes.txt'), 'Song:d=4,o=5,b=120:c,d,e,f,g\n');
    const cliRefused = runCli(stampFolder, 'stamp', '--first-id', '1', 'notes.txt');
    const refusing = await chooserFromKeys('stamp');
    await refusing.accept([join(stampFolder, 'notes.txt')]);
    await page.waitForSelector('#error[open]');
    const refusal = await page.$eval('#error-text', (p) => p.textContent);
    check(cliRefused.err.includes(refusal) && refusal.includes('not an RE file'), `the refusal '${refusal}' against '${cliRefused.err}'`);
    await page.keyboard.press('Escape');
    await page.$eval('#first-id', (input) => { input.value = ''; });
    await page.type('#first-id', '100');

    // A collection picked to convert fails, and its line offers the split, which converts its
    // tunes in one batch as `split | convert --files-from -` does.
    const splitFolder = join(work, 'split');
    mkdirSync(splitFolder);
    copyFileSync(join(top, 'examples/collection.txt'), join(splitFolder, 'collection.txt'));
    const cliSplit = runCli(splitFolder, 'split', 'collection.txt', '--into', 'tunes');
    const splitPaths = linesOf(cliSplit.out);
    const cliSplitConvert = spawnSync(cli, ['convert', '--files-from', '-'],
        { cwd: splitFolder, input: cliSplit.out, encoding: 'utf8', env: { ...process.env, LC_ALL: 'C.UTF-8' } }).stdout;
    const collectionChooser = await chooserFromKeys('convert');
    await collectionChooser.accept([join(splitFolder, 'collection.txt')]);
    await waitForSummary(/^0 converted, 1 failed$/);
    const [collectionLine] = await logLines();
    check(collectionLine.kind === 'failed' && collectionLine.title.endsWith('it holds 3 tunes, one a line: `tunewright-cli split` makes one file of each'),
        `the collection's failed line: '${collectionLine.text}', '${collectionLine.title}'`);
    // From the log, Tab reaches the offer past the actions the failed line has not.
    await page.focus('#log');
    for (let tabs = 0; tabs < 8 && await page.evaluate(() => document.activeElement.id) !== 'split'; tabs += 1) {
        await page.keyboard.press('Tab');
    }
    const offer = await page.evaluate(() => ({ id: document.activeElement.id, text: document.activeElement.textContent }));
    check(offer.id === 'split' && offer.text === 'Split into 3 tunes and convert…', `the offer reached by Tab: ${JSON.stringify(offer)}`);
    check(JSON.stringify(await page.accessibility.snapshot()).includes('"name":"Split into 3 tunes and convert…"'), 'the offer\'s accessible name');
    await page.keyboard.press('Enter');
    await waitForSummary(/^3 converted, 0 failed$/);
    const splitZip = unzipSync(await downloaded('collection.zip'));
    const splitLines = (await logLines()).filter((line) => line.kind !== 'notice').map((line) => line.text);
    check(JSON.stringify(splitLines) === JSON.stringify(linesOf(cliSplitConvert)), 'the split collection\'s lines');
    for (const path of splitPaths) {
        const reName = path.replace(/^tunes\//, '').replace(/\.txt$/, '.re');
        check(equalBytes(splitZip[reName] ?? [], readFileSync(join(splitFolder, 'tunes', reName))), `${reName} from the split`);
    }

    // A dropped RE file is turned away with a word why; dropped sources are converted, and of
    // two that give the same RE name the later one wins, as in a batch on disk. (The click
    // before the drop stands for the user's hand: a download long after the last key or click
    // waits for the user's leave.)
    const entertainer = readFileSync(join(top, 'examples/entertainer.txt'), 'latin1');
    const takeOnMe = readFileSync(join(top, 'examples/take-on-me.txt'), 'latin1');
    const someReFile = readFileSync(join(corpusFolder, 'tune0000.re'));
    await page.click('.privacy');
    await page.evaluate((first, second, reBytes) => {
        const data = new DataTransfer();
        data.items.add(new File([first], 'entertainer.txt'));
        data.items.add(new File([new Uint8Array(reBytes)], 'old.re'));
        data.items.add(new File([second], 'entertainer.rttl'));
        document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
    }, entertainer, takeOnMe, [...someReFile]);
    await waitForSummary(/^2 converted, 0 failed$/);
    const status = await page.$eval('#status', (p) => p.textContent);
    check(status.includes('old.re') && status.includes('Corect RE IDs'), `the word for a dropped RE file: '${status}'`);
    const droppedRe = await downloaded('entertainer.re');
    const examples = join(work, 'examples');
    mkdirSync(examples);
    writeFileSync(join(examples, 'entertainer.rttl'), takeOnMe, 'latin1');
    copyFileSync(join(top, 'examples/entertainer.txt'), join(examples, 'entertainer.txt'));
    runCli(examples, 'convert', '--first-id', '100', 'entertainer.txt', 'entertainer.rttl');
    check(equalBytes(droppedRe, readFileSync(join(examples, 'entertainer.re'))), 'the later of two sources of one RE name wins');
    runCli(examples, 'convert', '--first-id', '100', 'entertainer.txt');
    const entertainerRe = readFileSync(join(examples, 'entertainer.re'));

    // WAV: the page's file is the CLI's render, byte for byte; playing renders as many samples.
    runCli(examples, 'render', 'entertainer.re');
    const cliWav = readFileSync(join(examples, 'entertainer.wav'));
    await page.focus('#log');
    await page.keyboard.press('Home');
    await page.select('#export-to', 'wav');
    await page.focus('#export');
    await page.keyboard.press('Enter');
    check(equalBytes(await downloaded('entertainer.wav'), cliWav), 'the WAV file is the CLI\'s');
    // Every other format the page exports is the CLI's export of the same RE file.
    const exportFormats = await page.$$eval('#export-to option', (options) => options.map((option) => option.value));
    check(JSON.stringify(exportFormats) === JSON.stringify(['rtttl', 'mid', 'imy', 'ott', 'wav']), `the formats offered: ${exportFormats}`);
    for (const to of exportFormats.filter((name) => name !== 'wav')) {
        runCli(examples, 'export', '--to', to, 'entertainer.re');
        await page.select('#export-to', to);
        await page.focus('#export');
        await page.keyboard.press('Enter');
        check(equalBytes(await downloaded(`entertainer.${to}`), readFileSync(join(examples, `entertainer.${to}`))),
            `the ${to} file is the CLI's export`);
    }
    const expectedSamples = (cliWav.length - 44) / 2;
    const offline = await page.evaluate(async (reBytes) => {
        const { tuneBuffer } = await import('./player.js');
        const context = new OfflineAudioContext(1, 1, 44100);
        const buffer = await tuneBuffer(context, 'entertainer.re', new Uint8Array(reBytes));
        const rendering = new OfflineAudioContext(1, buffer.length, 44100);
        const source = rendering.createBufferSource();
        source.buffer = buffer;
        source.connect(rendering.destination);
        source.start();
        return (await rendering.startRendering()).length;
    }, [...entertainerRe]);
    check(offline === expectedSamples, `playing renders ${offline} samples, the CLI ${expectedSamples}`);
    // Enter on the line plays it, Escape stops it.
    await page.focus('#log');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.getElementById('play').textContent === 'Stop');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => document.getElementById('play').textContent === 'Play');

    // After the log, Tab reaches the line's actions.
    await page.focus('#log');
    for (const id of ['play', 'save-re', 'export-to', 'export', 'save-all']) {
        await page.keyboard.press('Tab');
        check(await page.evaluate(() => document.activeElement.id) === id, `Tab reaches ${id}`);
    }

    // A MIDI file's part, start, length and transpose chosen in its dialog, from the keyboard,
    // give the RE file that the CLI's options give; start, length and transpose mode are
    // remembered for the next time, in the next load too.
    const midiFolder = join(work, 'midi');
    mkdirSync(midiFolder);
    copyFileSync(join(top, 'tests/data/midi/minuet-in-g.mid'), join(midiFolder, 'minuet-in-g.mid'));
    runCli(midiFolder, 'convert', '--first-id', '100', '--track', '3', '--start', '1', '--seconds', '5',
        '--transpose', '12', 'minuet-in-g.mid');
    const chosenRe = readFileSync(join(midiFolder, 'minuet-in-g.re'));
    const minuet = [...readFileSync(join(midiFolder, 'minuet-in-g.mid'))];
    const dropMinuet = async () => {
        await page.click('.privacy');
        await page.evaluate((bytes) => {
            const data = new DataTransfer();
            data.items.add(new File([new Uint8Array(bytes)], 'minuet-in-g.mid'));
            document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
        }, minuet);
        await waitForSummary(/^1 converted, 0 failed$/);
        await downloaded('minuet-in-g.re');
        await page.focus('#log');
        await page.keyboard.press('Home');
        await page.focus('#midi-choices');
        await page.keyboard.press('Enter');
        await page.waitForSelector('#midi[open]');
    };
    await dropMinuet();
    const parts = await page.$$eval('#midi-part option', (options) => options.map((option) => option.textContent));
    check(parts[0] === 'The default: track 2 "upper:" (named as a melody)' && parts.length === 4, `the parts offered: ${parts.join(' | ')}`);
    check(await page.evaluate(() => document.activeElement.id) === 'midi-part', 'the dialog opens on its part');
    const typeInto = async (id, value) => {
        await page.$eval(`#${id}`, (input) => { input.value = ''; });
        await page.type(`#${id}`, value);
    };
    await page.select('#midi-part', '3:0');
    await typeInto('midi-start', '1');
    await typeInto('midi-length', '5');
    await page.select('#midi-transpose-mode', 'semitones');
    await typeInto('midi-transpose', '12');
    await page.focus('#midi-preview');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.getElementById('midi-preview').textContent === 'Stop');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => document.getElementById('midi-preview').textContent === 'Preview');
    check(await page.$eval('#midi', (dialog) => dialog.open), 'Escape stops the preview and leaves the dialog open');
    await page.focus('#midi-convert');
    await page.keyboard.press('Enter');
    await page.waitForSelector('#midi:not([open])');
    // A click: the browser lets a page download again after the user's hand.
    await page.click('#save-re');
    const chosenLine = (await logLines())[0];
    check(equalBytes(await downloaded('minuet-in-g.re'), chosenRe),
        `the MIDI choices give the CLI's RE file: the line says ${chosenLine.title}`);
    const kept = await page.evaluate(() => localStorage.getItem('tunewright.midi'));
    check(kept === '{"start":1,"seconds":5,"transposeMode":"semitones","transpose":12}', `what the page keeps: ${kept}`);
    await page.reload();
    await page.waitForSelector('html[data-ready="true"]');
    await page.waitForFileChooser({ timeout: 1 }).catch(() => null);
    await dropMinuet();
    const offered = await page.evaluate(() => ['midi-part', 'midi-start', 'midi-length', 'midi-transpose-mode', 'midi-transpose']
        .map((id) => document.getElementById(id).value));
    check(JSON.stringify(offered) === '["default","1","5","semitones","12"]', `the dialog remembers ${offered}`);
    await page.keyboard.press('Escape');
    await page.waitForSelector('#midi:not([open])');

    // Screenshots, at a desktop's width and at a phone's, after a batch with a failure.
    mkdirSync(shots, { recursive: true });
    const failedSource = readFileSync(join(top, 'examples/friends-other-notation.txt'), 'latin1');
    const batchWithAFailure = async () => {
        await page.evaluate((good, bad) => {
            const data = new DataTransfer();
            data.items.add(new File([good], 'entertainer.txt'));
            data.items.add(new File([bad], 'friends-other-notation.txt'));
            document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
        }, entertainer, failedSource);
        // Its zip is not waited for: a download long after the last key or click waits for the
        // user's leave to download more files.
        await waitForSummary(/^1 converted, 1 failed$/);
        await page.focus('#log');
    };
    await batchWithAFailure();
    await page.screenshot({ path: join(shots, 'page-desktop.png') });
    // A phone's emulation loads the page again.
    await page.setViewport({ width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 2 });
    await page.waitForSelector('html[data-ready="true"]');
    await batchWithAFailure();
    await page.screenshot({ path: join(shots, 'page-phone.png'), fullPage: true });
    const overflow = await page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
    check(overflow <= 0, `the phone's screen scrolls sideways by ${overflow} px`);

    // Opened as a file, where no module runs, the page says that it needs a web server (the
    // console's word about the module refused belongs to that page alone).
    const asFile = await browser.newPage();
    await asFile.goto(`file://${join(pageDir, 'index.html')}`);
    await asFile.waitForSelector('#needs-server:not([hidden])', { timeout: 5000 }).catch(() => null);
    const needsServer = await asFile.$eval('#needs-server', (p) => (p.hidden ? '' : p.textContent));
    check(needsServer.includes('needs a web server') && needsServer.includes('make serve-web'), 'opened as a file, the page says it needs a web server');
    await asFile.close();

    check(messages.length === 0, `messages in the console:\n${messages.join('\n')}`);
    check(outside.length === 0, `requests outside the page's server:\n${outside.join('\n')}`);
} finally {
    await browser.close();
    server.close();
    rmSync(work, { recursive: true, force: true });
}
if (failures === 0) console.log('page_test: all checks passed');
process.exit(failures === 0 ? 0 : 1);
