// The core in WebAssembly, loaded once: every format is read and written there, never here.
import createTunewright from './tunewright-core.js';

let loading;

export function loadCore() {
    loading ??= createTunewright();
    return loading;
}
