// Tunewright's page: the window's two actions over files picked or dropped, the log pane with
// each file's line and its reason, and the outputs as downloads. Every format is read and
// written by the core (core.js); this module only moves bytes and shows what the core says.
import { loadCore } from './core.js';
import { Player } from './player.js';
import { wavFile } from './wav.js';
import { zipSync } from './vendor/fflate/fflate.js';

const byId = (id) => document.getElementById(id);
const ui = {
    convert: byId('convert'),
    stamp: byId('stamp'),
    firstId: byId('first-id'),
    convertFiles: byId('convert-files'),
    stampFiles: byId('stamp-files'),
    log: byId('log'),
    detail: byId('detail'),
    play: byId('play'),
    saveRe: byId('save-re'),
    exportTo: byId('export-to'),
    exportButton: byId('export'),
    midiChoices: byId('midi-choices'),
    saveAll: byId('save-all'),
    split: byId('split'),
    status: byId('status'),
    error: byId('error'),
    errorText: byId('error-text'),
    midi: byId('midi'),
    midiForm: byId('midi-form'),
    midiFile: byId('midi-file'),
    midiPart: byId('midi-part'),
    midiStart: byId('midi-start'),
    midiLength: byId('midi-length'),
    midiTransposeMode: byId('midi-transpose-mode'),
    midiTranspose: byId('midi-transpose'),
    midiSaid: byId('midi-said'),
    midiPreview: byId('midi-preview'),
};

const player = new Player();
// The batch's lines: {kind, text, hover, name, bytes, source, collection}, kind one of converted,
// failed, stamped, notice (grey) and problem (red); name and bytes are the RE file's of a
// converted or renumbered line; source ({name, bytes, id}) is a MIDI source's, kept for its
// dialog; collection ({name, bytes, tunes}) a failed source's that is a collection, kept for its
// split.
let lines = [];
let selected = -1;
// The files of the last batch, by name: a later file of the same name takes an earlier one's
// place, as it would on disk.
let outputs = new Map();
let outputsName = '';
let running = false;
let core = null;
let sourceExtensions = [];

const count = (n) => n.toLocaleString('en-US');
const stemOf = (name) => (name.lastIndexOf('.') > 0 ? name.slice(0, name.lastIndexOf('.')) : name);
const extensionOf = (name) => (name.lastIndexOf('.') > 0 ? name.slice(name.lastIndexOf('.')).toLowerCase() : '');
const isSource = (name) => sourceExtensions.includes(extensionOf(name));
const isReFile = (name) => extensionOf(name) === '.re';
// Lets the page draw, every so often during a long batch.
let lastBreath = 0;
const breathe = async () => {
    if (performance.now() - lastBreath < 40) return;
    flushLines();
    const started = performance.now();
    await new Promise((resolve) => setTimeout(resolve, 0));
    lastBreath = performance.now();
    timed('yielding', started);
};

// Where a batch's time goes, for the bench: asking the browser for the files' bytes and waiting
// for them, the core's work with its outcome made a line, the log's DOM, the breaths that let the
// page draw, and the zip with its download; each a User Timing measure at the batch's end.
const spent = { asking: 0, reading: 0, converting: 0, drawing: 0, yielding: 0, delivering: 0 };
const timed = (part, started) => { spent[part] += performance.now() - started; };

// A picked or dropped file's bytes, {bytes}, read as a stream so that a file larger than the
// page reads (the core's largestPageFile) costs no more than that: then {head, size}, its first
// bytes and its size. Streaming is also the quickest of the browser's ways to read a file: a
// file's size alone costs the browser a trip to its store of files.
async function readFile(file) {
    const reader = file.stream().getReader();
    const chunks = [];
    let size = 0;
    for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        chunks.push(value);
        size += value.length;
        if (size > core.largestPageFile) {
            await reader.cancel();
            // A file that grew while it was read holds at least what was read of it.
            return { head: joined(chunks, size), size: Math.max(file.size, size) };
        }
    }
    return { bytes: joined(chunks, size) };
}

function joined(chunks, size) {
    if (chunks.length === 1) return chunks[0];
    const bytes = new Uint8Array(size);
    let at = 0;
    for (const chunk of chunks) {
        bytes.set(chunk, at);
        at += chunk.length;
    }
    return bytes;
}

// The sources with what was read of them, in order, read well ahead of the one converted: each
// read of a picked file waits for the browser's store of files (about 0.15 ms), so the reads are
// asked for `ahead` files at a time, and the core converts while they come (16 ahead left the
// core waiting longer). A read that fails stops the batch at its file.
async function* readAhead(sources, ahead = 64) {
    const reads = [];
    let next = 0;
    const fill = () => {
        const started = performance.now();
        while (next < sources.length && reads.length < ahead) {
            reads.push(sources[next++].read().then((read) => read, (error) => ({ error })));
        }
        timed('asking', started);
    };
    fill();
    for (const source of sources) {
        const waited = performance.now();
        const read = await reads.shift();
        timed('reading', waited);
        if (reads.length < ahead / 2) fill();
        if (read.error) throw read.error;
        yield [source, read];
    }
}

function showError(message) {
    ui.errorText.textContent = message;
    ui.error.showModal();
    byId('error-ok').focus();
}

function say(message) {
    ui.status.textContent = message;
}

function download(name, bytes, type = 'application/octet-stream') {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60_000);
}

// One file as itself, several as one zip.
function deliver() {
    if (outputs.size === 1) {
        const [[name, bytes]] = outputs;
        download(name, bytes);
    } else if (outputs.size > 1) {
        // Stored, not deflated: RE files are small and shrink little (the corpus' 1,711 tunes'
        // zip is a fifth smaller deflated), and deflating took longer than converting them.
        download(outputsName, zipSync(Object.fromEntries(outputs), { level: 0 }), 'application/zip');
    }
}

// The First ID as a number, or null once the error box has said why not.
function firstId() {
    const parsed = core.parseFirstId(ui.firstId.value);
    if (!parsed.ok) {
        showError(parsed.reason);
        return null;
    }
    return parsed.id;
}

function clearLog() {
    player.stop();
    lines = [];
    selected = -1;
    pendingLines.replaceChildren();
    ui.log.replaceChildren();
    ui.log.removeAttribute('aria-activedescendant');
    ui.detail.textContent = '';
    outputs = new Map();
    updateActions();
}

function addLine(line) {
    const started = performance.now();
    const item = document.createElement('li');
    item.id = `line-${lines.length}`;
    item.setAttribute('role', 'option');
    item.setAttribute('aria-selected', 'false');
    item.className = line.kind;
    item.textContent = line.text;
    if (line.hover) item.title = line.hover;
    lines.push(line);
    pendingLines.append(item);
    timed('drawing', started);
}

// The lines not yet shown, put in the pane a group at a time.
const pendingLines = document.createDocumentFragment();
function flushLines() {
    const started = performance.now();
    ui.log.append(pendingLines);
    timed('drawing', started);
}

function select(index) {
    if (index < 0 || index >= lines.length) return;
    flushLines();
    ui.log.children[selected]?.setAttribute('aria-selected', 'false');
    selected = index;
    const item = ui.log.children[index];
    item.setAttribute('aria-selected', 'true');
    ui.log.setAttribute('aria-activedescendant', item.id);
    item.scrollIntoView({ block: 'nearest' });
    ui.detail.textContent = lines[index].hover ?? '';
    updateActions();
}

const hasTune = (line) => line?.bytes !== undefined;

function updateActions() {
    const line = lines[selected];
    ui.convert.disabled = ui.stamp.disabled = running || core === null;
    // The failed line of a collection offers its split, as the reason's hint says.
    ui.split.hidden = line?.collection === undefined;
    ui.split.disabled = running;
    if (line?.collection) ui.split.textContent = `Split into ${count(line.collection.tunes)} tunes and convert…`;
    ui.play.disabled = !hasTune(line) && !player.playing;
    ui.play.textContent = player.playing ? 'Stop' : 'Play';
    ui.saveRe.disabled = !hasTune(line);
    ui.exportButton.disabled = !hasTune(line);
    ui.midiChoices.disabled = running || line?.source === undefined;
    ui.saveAll.disabled = running || outputs.size === 0;
    ui.saveAll.textContent = outputs.size > 1 ? 'Save all (zip)' : 'Save all';
}

function setRunning(value) {
    running = value;
    ui.log.setAttribute('aria-busy', String(value));
    updateActions();
}

// Converts `sources` ({name, read()}, read() giving what readFile gives) in order, numbering
// from the First ID: one line each, then what the batch did; the RE files go out as one download.
async function convertBatch(sources, zipName, notices = []) {
    let id = firstId();
    if (id === null) return;
    // For the bench: how long the batch took, from its first file to its last line.
    const batchStart = performance.mark('tunewright-batch-start').startTime;
    for (const part of Object.keys(spent)) spent[part] = 0;
    setRunning(true);
    clearLog();
    let converted = 0;
    let failed = 0;
    try {
        for await (const [source, { bytes, head, size }] of readAhead(sources)) {
            const converting = performance.now();
            const outcome = bytes ? core.convert(source.name, bytes, id, null)
                : core.convertOversized(source.name, head, size);
            const line = lineOf(outcome);
            timed('converting', converting);
            if (outcome.midi) line.source = { name: source.name, bytes, id };
            if (outcome.collectionTunes > 0) line.collection = { name: source.name, bytes, tunes: outcome.collectionTunes };
            if (outcome.ok) {
                converted += 1;
                id = (id + 1) | 0;
                outputs.delete(outcome.reName);
                outputs.set(outcome.reName, outcome.bytes);
            } else {
                failed += 1;
            }
            addLine(line);
            await breathe();
        }
        for (const notice of notices) addLine({ kind: 'notice', text: notice });
        addLine({ kind: 'notice', text: `${count(converted)} converted, ${count(failed)} failed` });
        outputsName = zipName;
        const firstFailed = lines.findIndex((line) => line.kind === 'failed');
        const selecting = performance.now();
        select(firstFailed >= 0 ? firstFailed : 0);
        timed('drawing', selecting);
        const delivering = performance.now();
        deliver();
        timed('delivering', delivering);
    } catch (error) {
        addLine({ kind: 'problem', text: String(error.message ?? error) });
        showError(String(error.message ?? error));
    } finally {
        flushLines();
        setRunning(false);
        performance.measure('tunewright-batch', 'tunewright-batch-start');
        for (const [part, duration] of Object.entries(spent)) {
            performance.measure(`tunewright-batch-${part}`, { start: batchStart, duration });
        }
    }
}

// The log line of a conversion's outcome.
function lineOf(outcome) {
    if (outcome.ok) {
        return {
            kind: 'converted', text: outcome.line, name: outcome.reName, bytes: outcome.bytes,
            hover: [`${outcome.reName}\n${outcome.detail}`, ...outcome.warnings].join('\n'),
        };
    }
    return { kind: 'failed', text: outcome.line, hover: [outcome.reason, ...outcome.warnings].join('\n') };
}

const fileSources = (files) => files.map((file) => ({ name: file.name, read: () => readFile(file) }));

// Renumbers the RE files in the order picked; a file that is not one stops the batch with an
// error box, and the files before it are renumbered.
async function stampBatch(files) {
    let id = firstId();
    if (id === null) return;
    setRunning(true);
    clearLog();
    let problem = null;
    let stamped = 0;
    try {
        for await (const [file, { bytes, size }] of readAhead(fileSources(files))) {
            const outcome = bytes ? core.stamp(file.name, bytes, id) : core.stampOversized(file.name, size);
            if (!outcome.ok) {
                problem = outcome.message;
                break;
            }
            stamped += 1;
            outputs.delete(file.name);
            outputs.set(file.name, outcome.bytes);
            addLine({
                kind: 'stamped', text: outcome.line, name: file.name, bytes: outcome.bytes,
                hover: `was ${outcome.previousId}, now ${id}`,
            });
            id = (id + 1) | 0;
        }
    } catch (error) {
        problem = String(error.message ?? error);
    }
    if (problem !== null) addLine({ kind: 'problem', text: problem });
    addLine({ kind: 'notice', text: `${count(stamped)} renumbered` });
    flushLines();
    outputsName = 'tunewright-renumbered.zip';
    select(0);
    deliver();
    setRunning(false);
    if (problem !== null) showError(problem);
}

// Splits the selected line's collection as `split` does and converts its tunes in one batch,
// into one zip named after it.
async function splitSelected() {
    const collection = lines[selected]?.collection;
    if (running || !collection || firstId() === null) return;
    // For the bench: the split with its batch.
    const started = performance.now();
    const split = core.split(collection.name, collection.bytes);
    if (!split.ok) {
        showError(split.message);
        return;
    }
    const tunes = split.files.map((tune) => ({ name: tune.name, read: async () => ({ bytes: tune.bytes }) }));
    await convertBatch(tunes, `${stemOf(collection.name)}.zip`, split.messages);
    performance.measure('tunewright-split', { start: started, end: performance.now() });
    ui.log.focus();
}

// A line's own action (Enter, a double-click): a collection's split, or playing its RE file.
function lineAction() {
    if (lines[selected]?.collection) splitSelected();
    else togglePlay();
}

// A button opens its file picker only once the First ID is known to be good, as the window does.
function pick(input) {
    if (running || firstId() === null) return;
    input.value = '';
    input.click();
}

async function togglePlay() {
    if (player.playing) {
        player.stop();
        return;
    }
    const line = lines[selected];
    if (!hasTune(line)) return;
    try {
        await player.play(line.name, line.bytes, updateActions);
        say(`Playing ${line.name}: Escape stops`);
    } catch (error) {
        showError(String(error.message ?? error));
    }
    updateActions();
}

// The selected line's RE file in the format chosen: by the core's writer rows, or as WAV by the
// page's own writer over the renderer's samples (there is no libsndfile here).
function exportSelected() {
    const line = lines[selected];
    if (!hasTune(line)) return;
    const to = ui.exportTo.value;
    if (to === 'wav') {
        const rendered = core.render(line.name, line.bytes, core.defaultSampleRate, false, null);
        if (!rendered.ok) {
            showError(rendered.message);
            return;
        }
        download(`${stemOf(line.name)}.wav`, wavFile(rendered.samples, rendered.sampleRate), 'audio/wav');
        return;
    }
    const exported = core.exportTune(line.name, line.bytes, to, null);
    if (!exported.ok) {
        showError(exported.message);
        return;
    }
    download(exported.fileName, exported.bytes);
    say(exported.messages.join('\n'));
}

// The MIDI dialog's start, length and transpose mode, kept in this browser for the next time;
// the part is each file's own.
const midiKey = 'tunewright.midi';
function rememberedMidi() {
    try {
        return JSON.parse(localStorage.getItem(midiKey) ?? '{}') ?? {};
    } catch {
        return {};
    }
}

// The dialog's choices as the core takes them, or null while one is not valid.
function midiChoices() {
    for (const input of [ui.midiStart, ui.midiLength, ui.midiTranspose]) {
        if (!input.checkValidity()) return null;
    }
    const choices = { start: Number(ui.midiStart.value || 0) };
    if (ui.midiLength.value !== '') choices.seconds = Number(ui.midiLength.value);
    if (ui.midiTransposeMode.value === 'semitones') choices.transpose = Number(ui.midiTranspose.value || 0);
    const part = ui.midiPart.value;
    if (part === 'all') {
        choices.allParts = true;
    } else if (part !== 'default') {
        const [track, channel] = part.split(':').map(Number);
        choices.track = track;
        if (channel > 0) choices.channel = channel;
    }
    return choices;
}

// What the choices give: the tune's summary, or why they give none.
function sayMidiChoices() {
    ui.midiTranspose.disabled = ui.midiTransposeMode.value !== 'semitones';
    const source = lines[selected]?.source;
    const choices = midiChoices();
    if (!source || choices === null) {
        ui.midiSaid.textContent = choices === null ? 'A value is out of its range' : '';
        return;
    }
    const outcome = core.convert(source.name, source.bytes, source.id, choices);
    ui.midiSaid.textContent = outcome.ok ? outcome.detail : outcome.reason;
}

function openMidiDialog() {
    const line = lines[selected];
    if (running || !line?.source) return;
    const { source } = line;
    const listed = core.midiParts(source.name, source.bytes);
    ui.midiFile.textContent = source.name;
    const options = [];
    const option = (value, text) => {
        const element = document.createElement('option');
        element.value = value;
        element.textContent = text;
        options.push(element);
    };
    if (listed.ok) {
        const taken = listed.chosen >= 0 ? listed.parts[listed.chosen].label : 'every part';
        option('default', `The default: ${taken} (${listed.reason})`);
        for (const part of listed.parts) {
            option(`${part.track}:${part.sharesTrack ? part.channel : 0}`,
                `${part.label}: ${part.notes} notes${part.percussion ? ', percussion' : ''}${part.reason ? ` (${part.reason})` : ''}`);
        }
        option('all', 'Every part but the percussion');
    } else {
        option('default', `The default (${listed.reason})`);
    }
    ui.midiPart.replaceChildren(...options);
    const remembered = rememberedMidi();
    ui.midiStart.value = String(remembered.start ?? 0);
    ui.midiLength.value = remembered.seconds === undefined ? '' : String(remembered.seconds);
    ui.midiTransposeMode.value = remembered.transposeMode === 'semitones' ? 'semitones' : 'octaves';
    ui.midiTranspose.value = String(remembered.transpose ?? 0);
    sayMidiChoices();
    ui.midi.returnValue = '';
    ui.midi.showModal();
    ui.midiPart.focus();
}

async function previewMidi() {
    if (player.playing) {
        player.stop();
        return;
    }
    const source = lines[selected]?.source;
    const choices = midiChoices();
    if (!source || choices === null) return;
    try {
        await player.play(source.name, source.bytes, () => {
            ui.midiPreview.textContent = 'Preview';
            updateActions();
        }, choices);
        ui.midiPreview.textContent = 'Stop';
        say(`Playing ${source.name}: Escape stops`);
    } catch (error) {
        ui.midiSaid.textContent = String(error.message ?? error);
    }
}

// The dialog closed: by Convert, the line's MIDI file converted again with the choices, its RE
// file in the batch's place.
function closedMidiDialog() {
    player.stop();
    const line = lines[selected];
    const choices = midiChoices();
    if (ui.midi.returnValue !== 'convert' || !line?.source || choices === null) return;
    localStorage.setItem(midiKey, JSON.stringify({
        start: choices.start, seconds: choices.seconds, transposeMode: ui.midiTransposeMode.value,
        transpose: Number(ui.midiTranspose.value || 0),
    }));
    const { source } = line;
    const outcome = core.convert(source.name, source.bytes, source.id, choices);
    const converted = lineOf(outcome);
    converted.source = source;
    if (line.name !== undefined) outputs.delete(line.name);
    if (outcome.ok) outputs.set(outcome.reName, outcome.bytes);
    lines[selected] = converted;
    const item = ui.log.children[selected];
    item.className = converted.kind;
    item.textContent = converted.text;
    item.title = converted.hover;
    select(selected);
    ui.log.focus();
}

function logKeys(event) {
    const page = Math.max(1, Math.floor(ui.log.clientHeight / (ui.log.firstElementChild?.offsetHeight || 20)) - 1);
    const moves = {
        ArrowUp: selected - 1, ArrowDown: selected + 1, Home: 0, End: lines.length - 1,
        PageUp: Math.max(0, selected - page), PageDown: Math.min(lines.length - 1, selected + page),
    };
    if (event.key in moves) {
        select(moves[event.key]);
    } else if (event.key === 'F3') {
        const next = lines.findIndex((line, index) => index > selected && line.kind === 'failed');
        const first = lines.findIndex((line) => line.kind === 'failed');
        select(next >= 0 ? next : first);
    } else if (event.key === 'Enter' || event.key === ' ') {
        lineAction();
    } else {
        return;
    }
    event.preventDefault();
}

function dropped(event) {
    event.preventDefault();
    document.body.classList.remove('dropping');
    const files = [...event.dataTransfer.files];
    if (running) {
        say('A batch is running: drop the files again once it ends');
        return;
    }
    const sources = files.filter((file) => isSource(file.name));
    const reFiles = files.filter((file) => isReFile(file.name));
    const others = files.filter((file) => !isSource(file.name) && !isReFile(file.name));
    const words = [];
    if (reFiles.length > 0) {
        words.push(`${reFiles.map((file) => file.name).join(', ')}: RE files are left alone; ` +
            'renumbering stays behind "Corect RE IDs"');
    }
    if (others.length > 0) {
        words.push(`${others.map((file) => file.name).join(', ')}: not a tune source ` +
            `(${sourceExtensions.join(' ')})`);
    }
    say(words.join('. '));
    if (sources.length > 0) convertBatch(fileSources(sources), 'tunewright-re-files.zip');
}

function wire() {
    ui.convert.addEventListener('click', () => pick(ui.convertFiles));
    ui.stamp.addEventListener('click', () => pick(ui.stampFiles));
    ui.split.addEventListener('click', splitSelected);
    ui.convertFiles.addEventListener('change', () => {
        if (ui.convertFiles.files.length > 0) {
            convertBatch(fileSources([...ui.convertFiles.files]), 'tunewright-re-files.zip');
        }
    });
    ui.stampFiles.addEventListener('change', () => {
        if (ui.stampFiles.files.length > 0) stampBatch([...ui.stampFiles.files]);
    });
    ui.play.addEventListener('click', togglePlay);
    ui.saveRe.addEventListener('click', () => {
        const line = lines[selected];
        if (hasTune(line)) download(line.name, line.bytes);
    });
    ui.exportButton.addEventListener('click', exportSelected);
    ui.midiChoices.addEventListener('click', openMidiDialog);
    ui.midiPreview.addEventListener('click', previewMidi);
    for (const input of [ui.midiPart, ui.midiStart, ui.midiLength, ui.midiTransposeMode, ui.midiTranspose]) {
        input.addEventListener('change', sayMidiChoices);
    }
    ui.midi.addEventListener('close', closedMidiDialog);
    ui.saveAll.addEventListener('click', deliver);
    ui.log.addEventListener('keydown', logKeys);
    ui.log.addEventListener('focus', () => {
        if (selected < 0) select(0);
        else ui.detail.textContent = lines[selected]?.hover ?? '';
    });
    ui.log.addEventListener('click', (event) => {
        const item = event.target.closest('li');
        if (item) select([...ui.log.children].indexOf(item));
    });
    ui.log.addEventListener('dblclick', (event) => {
        if (event.target.closest('li')) lineAction();
    });
    ui.log.addEventListener('mouseover', (event) => {
        const item = event.target.closest('li');
        if (item?.title) ui.detail.textContent = item.title;
    });
    document.addEventListener('keydown', (event) => {
        if (event.key === 'Escape' && player.playing) {
            player.stop();
            say('Stopped');
            event.preventDefault();
        }
    });
    document.addEventListener('dragover', (event) => {
        if (!event.dataTransfer.types.includes('Files')) return;
        event.preventDefault();
        event.dataTransfer.dropEffect = running ? 'none' : 'copy';
        document.body.classList.add('dropping');
    });
    document.addEventListener('dragleave', (event) => {
        if (event.relatedTarget === null) document.body.classList.remove('dropping');
    });
    document.addEventListener('drop', dropped);
}

wire();
core = await loadCore();
sourceExtensions = core.sourceExtensions();
ui.convertFiles.accept = sourceExtensions.join(',');
ui.exportTo.replaceChildren(...[...core.exportFormats(), { name: 'wav', description: 'WAV audio', extension: '.wav' }]
    .map((format) => {
        const option = document.createElement('option');
        option.value = format.name;
        option.textContent = `${format.description} (${format.extension})`;
        return option;
    }));
// The field starts at 100 on every load, as the window's does, whatever the browser kept.
ui.firstId.value = '100';
updateActions();
document.documentElement.dataset.ready = 'true';
