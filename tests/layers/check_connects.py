#!/usr/bin/env python3
"""Fails on a signal connection without a context object.

`connect(sender, &Sender::signal, functor)` keeps calling the functor after
whatever it captured is gone, and runs it on the sender's thread. Newer Qt
versions reject it at compile time when QT_NO_CONTEXTLESS_CONNECT is defined
(the build defines it); the Qt this project builds with predates that, so
this check does the same over the sources: every connect call needs a
context (or receiver) object, which makes four arguments or more.

Usage: check_connects.py DIR...
"""
import os
import re
import sys

# QObject::connect or a bare connect; ::connect is the socket call.
CALL = re.compile(r'(?:\bQObject::|(?<![:\w]))connect\s*\(')


def arguments(text, start):
    """The top-level arguments of the call whose '(' is at text[start]."""
    depth, args, current, i = 0, [], [], start
    quote = None
    while i < len(text):
        c = text[i]
        if quote:
            current.append(c)
            if c == '\\':
                current.append(text[i + 1])
                i += 1
            elif c == quote:
                quote = None
        elif c in '"\'':
            quote = c
            current.append(c)
        elif c in '([{':
            depth += 1
            if depth > 1:
                current.append(c)
        elif c in ')]}':
            depth -= 1
            if depth == 0:
                args.append(''.join(current).strip())
                return args
            current.append(c)
        elif c == ',' and depth == 1:
            args.append(''.join(current).strip())
            current = []
        else:
            current.append(c)
        i += 1
    return args


def check(paths):
    faults = []
    for top in paths:
        for root, _dirs, files in os.walk(top):
            for name in sorted(files):
                if not name.endswith(('.h', '.cpp')):
                    continue
                path = os.path.join(root, name)
                with open(path, encoding='utf-8') as f:
                    text = f.read()
                for m in CALL.finditer(text):
                    args = arguments(text, m.end() - 1)
                    if len(args) == 3:
                        line = text.count('\n', 0, m.start()) + 1
                        faults.append(f"{path}:{line}: connect without a context object")
    return faults


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    faults = check(sys.argv[1:])
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print("every connect names a context object")
    return 0


if __name__ == '__main__':
    sys.exit(main())
