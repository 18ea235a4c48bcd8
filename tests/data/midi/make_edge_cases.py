#!/usr/bin/python3
"""Writes the MIDI files of the edge cases with mido, an implementation independent of ours.

Run it in this folder: /usr/bin/python3 make_edge_cases.py (Debian's python3-mido). The files
are checked in; run it again only to change them.
"""
import mido
from mido import Message, MetaMessage, MidiFile, MidiTrack


def track(*events, name=None):
    """A track from (delta, event) pairs, with an optional name."""
    result = MidiTrack()
    if name is not None:
        result.append(MetaMessage('track_name', name=name, time=0))
    for delta, event in events:
        result.append(event.copy(time=delta))
    return result


def on(note, channel=0, velocity=80):
    return Message('note_on', note=note, velocity=velocity, channel=channel)


def off(note, channel=0):
    return Message('note_off', note=note, velocity=64, channel=channel)


def save(name, midi_type, tracks, ticks_per_beat=480):
    midi = MidiFile(type=midi_type, ticks_per_beat=ticks_per_beat)
    midi.tracks.extend(tracks)
    midi.save(name)


# 480 ticks a quarter at the default 500,000 us: one tick is 1.0417 ms, 96 ticks are 100 ms.

# A higher note struck while a lower one sounds; the lower one sounds on after it. Then one key
# struck again while it still sounds.
save('overlapping.mid', 0, [track(
    (0, on(72)), (240, on(76)), (240, off(72)), (240, off(76)),
    (0, on(67)), (240, on(67)), (240, off(67)), (240, off(67)),
    name='Overlapping')])

# Notes that last no time between two that do.
save('zero-length.mid', 0, [track(
    (0, on(72)), (480, off(72)),
    (0, on(74)), (0, off(74)), (0, on(77)), (0, off(77)),
    (0, on(76)), (480, off(76)))])

# Note-on with velocity 0 ends notes; mido writes the repeated status bytes as running status.
save('velocity-zero.mid', 0, [track(
    (0, on(69)), (480, on(69, velocity=0)),
    (0, on(71)), (480, on(71, velocity=0)),
    (96, on(72)), (960, on(72, velocity=0)))])

# Tempo and names only.
save('no-notes.mid', 1, [
    track((0, MetaMessage('set_tempo', tempo=400000)), name='Silence'),
    track((1920, MetaMessage('text', text='nothing here')), name='Empty')])

# Drums alone, on channel 10.
save('drums-only.mid', 0, [track(
    (0, on(36, channel=9)), (240, off(36, channel=9)),
    (0, on(38, channel=9)), (240, off(38, channel=9)))])

# A type 1 file as a notation program writes it, humanized: a melody that leaves 1-tick gaps
# between its notes over a bass part, then a chord strummed 8 ticks (8.3 ms) a string; a
# triangle on channel 10 above them all.
save('strummed.mid', 1, [
    track((0, MetaMessage('set_tempo', tempo=500000)), name='Strummed'),
    track((0, on(76)), (479, off(76)), (1, on(79)), (479, off(79)),
          (1, on(79)), (959, off(79)), name='Melody'),
    track((1920, on(60, 1)), (8, on(64, 1)), (8, on(67, 1)), (8, on(72, 1)),
          (936, off(60, 1)), (0, off(64, 1)), (0, off(67, 1)), (0, off(72, 1)), name='Guitar'),
    track((0, on(36, 2)), (1920, off(36, 2)), name='Bass'),
    track((0, on(81, 9)), (120, off(81, 9)), (840, on(81, 9)), (120, off(81, 9)),
          name='Drums')])

# A file cut short in the middle of its track.
save('whole-before-truncation.mid', 0, [track(
    (0, on(60)), (480, off(60)), (0, on(62)), (480, off(62)))])
with open('whole-before-truncation.mid', 'rb') as whole:
    data = whole.read()
with open('truncated.mid', 'wb') as cut:
    cut.write(data[:len(data) - 6])
