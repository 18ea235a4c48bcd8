// Plays a tune through Web Audio from the core's renderer: the samples `render` makes, at the
// audio output's own rate, so that the timing is the renderer's to the sample.
import { loadCore } from './core.js';

// The renderer's samples of the tune file `name` as an AudioBuffer of `context`, a MIDI file's
// with the MIDI dialog's `choices` (null for the default).
export async function tuneBuffer(context, name, bytes, choices) {
    const core = await loadCore();
    const rendered = core.render(name, bytes, context.sampleRate, false, choices ?? null);
    if (!rendered.ok) throw new Error(rendered.message);
    const buffer = context.createBuffer(1, Math.max(rendered.samples.length, 1), context.sampleRate);
    const channel = buffer.getChannelData(0);
    for (let i = 0; i < rendered.samples.length; i += 1) channel[i] = rendered.samples[i] / 32768;
    return buffer;
}

export class Player {
    #context = null;
    #source = null;
    #onStop = null;

    get playing() {
        return this.#source !== null;
    }

    // Plays the tune, stopping any other; `onStop` is called once it ends or is stopped.
    async play(name, bytes, onStop, choices = null) {
        this.stop();
        this.#context ??= new AudioContext();
        await this.#context.resume();
        const source = this.#context.createBufferSource();
        source.buffer = await tuneBuffer(this.#context, name, bytes, choices);
        source.connect(this.#context.destination);
        source.onended = () => {
            if (this.#source === source) this.#ended();
        };
        this.#source = source;
        this.#onStop = onStop;
        source.start();
    }

    stop() {
        if (this.#source === null) return;
        const source = this.#source;
        source.onended = null;
        source.stop();
        this.#ended();
    }

    #ended() {
        const onStop = this.#onStop;
        this.#source = null;
        this.#onStop = null;
        onStop?.();
    }
}
