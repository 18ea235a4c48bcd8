"""Prints what Python's mido reads in a MIDI file, one line per fact, times in absolute ticks.

Usage: /usr/bin/python3 read_with_mido.py FILE. Exits 3 when mido is not installed.
"""
import sys

try:
    import mido
except ImportError:
    sys.exit(3)

midi = mido.MidiFile(sys.argv[1])
print('type', midi.type, 'tracks', len(midi.tracks), 'ticks_per_beat', midi.ticks_per_beat)
for track in midi.tracks:
    tick = 0
    for message in track:
        tick += message.time
        if message.type == 'track_name':
            print('track_name', message.name)
        elif message.type == 'set_tempo':
            print('set_tempo', message.tempo, 'at', tick)
        elif message.type == 'sequencer_specific':
            print('sequencer_specific', 'at', tick)
        elif message.type in ('note_on', 'note_off'):
            print(message.type, message.note, 'channel', message.channel, 'at', tick)
        elif message.type == 'end_of_track':
            print('end_of_track', 'at', tick)
        else:
            print(message.type, 'at', tick)
