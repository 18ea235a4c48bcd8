#!/usr/bin/env python3
"""Runs a program as a person at a terminal runs it: standard error (and, with --terminal-out,
standard output) on a pseudo-terminal, whose bytes are written to TERMINAL_LOG; standard output
otherwise passes through this script's own. Exits with the program's status.

--hold-output SECONDS leaves the program's standard output unread that long once its first bytes
are there, so that a program that writes a lot waits on the full pipe, as behind a slow reader,
however long it took to start. --fifo PATH with --feed LINE
(repeated) writes each LINE to the FIFO, one every --delay seconds, then closes it: a list that a
slow program produces. --interrupt-on TEXT sends the program SIGINT, as Ctrl+C does, once the
terminal has received TEXT. --columns N gives the terminal N columns."""
import argparse
import fcntl
import os
import pty
import select
import signal
import struct
import subprocess
import sys
import termios
import threading
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--terminal-log", required=True)
    parser.add_argument("--terminal-out", action="store_true")
    parser.add_argument("--stderr-pipe", action="store_true")
    parser.add_argument("--hold-output", type=float, default=0)
    parser.add_argument("--fifo")
    parser.add_argument("--delay", type=float, default=0)
    parser.add_argument("--feed", action="append", default=[])
    parser.add_argument("--interrupt-on")
    parser.add_argument("--columns", type=int, default=0)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command

    master, slave = pty.openpty()
    if args.columns:
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, args.columns, 0, 0))
    child = subprocess.Popen(
        command,
        stdin=subprocess.DEVNULL,
        stdout=slave if args.terminal_out else subprocess.PIPE,
        stderr=subprocess.PIPE if args.stderr_pipe else slave,
    )
    os.close(slave)

    terminal = bytearray()

    def read_terminal():
        while True:
            try:
                data = os.read(master, 4096)
            except OSError:  # the last copy of the terminal's other end is closed
                return
            if not data:
                return
            terminal.extend(data)
            if args.interrupt_on and args.interrupt_on.encode() in terminal:
                args.interrupt_on = None
                child.send_signal(signal.SIGINT)

    def feed():
        try:
            with open(args.fifo, "w") as fifo:
                for line in args.feed:
                    time.sleep(args.delay)
                    fifo.write(line + "\n")
                    fifo.flush()
        except BrokenPipeError:  # the program has ended, interrupted
            pass

    readers = [threading.Thread(target=read_terminal)]
    if args.fifo:
        readers.append(threading.Thread(target=feed))
    errors = bytearray()
    if args.stderr_pipe:
        readers.append(threading.Thread(target=lambda: errors.extend(child.stderr.read())))
    for reader in readers:
        reader.start()
    if not args.terminal_out:
        if args.hold_output:
            select.select([child.stdout], [], [])
            time.sleep(args.hold_output)
        sys.stdout.buffer.write(child.stdout.read())
    status = child.wait()
    for reader in readers:
        reader.join()
    with open(args.terminal_log, "wb") as log:
        log.write(bytes(terminal))
    sys.stderr.buffer.write(bytes(errors))
    sys.exit(status)


main()
