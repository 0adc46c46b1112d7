#!/usr/bin/env python3
"""The script of the replay benchmarks' hour: one player at speed 0, a paddle key every 160 ms (left and right in
turn), for MINUTES minutes. Written on standard output, for quorvix-headless --record.

replay_hour.py MINUTES
"""
import sys

steps = int(sys.argv[1]) * 60 * 1000 // 160
print("key b\nkey 1\nkey 0 Enter")
for i in range(steps):
    print("wait 160\nkey " + ("a" if (i // 8) % 2 else "d"))
