// A WAV file of 16-bit mono samples, as tunewright-cli render writes one: the 44-byte RIFF head
// of PCM, then the samples, little-endian.
export function wavFile(samples, sampleRate) {
    const dataBytes = samples.length * 2;
    const file = new Uint8Array(44 + dataBytes);
    const view = new DataView(file.buffer);
    const text = (offset, value) => {
        for (let i = 0; i < value.length; i += 1) file[offset + i] = value.charCodeAt(i);
    };
    text(0, 'RIFF');
    view.setUint32(4, 36 + dataBytes, true);
    text(8, 'WAVE');
    text(12, 'fmt ');
    view.setUint32(16, 16, true); // the format chunk's size
    view.setUint16(20, 1, true); // PCM
    view.setUint16(22, 1, true); // one channel
    view.setUint32(24, sampleRate, true);
    view.setUint32(28, sampleRate * 2, true); // bytes a second
    view.setUint16(32, 2, true); // bytes a sample
    view.setUint16(34, 16, true); // bits a sample
    text(36, 'data');
    view.setUint32(40, dataBytes, true);
    for (let i = 0; i < samples.length; i += 1) view.setInt16(44 + 2 * i, samples[i], true);
    return file;
}
