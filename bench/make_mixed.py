#!/usr/bin/env python3
"""Makes the benchmark's realistic file area: COUNT archives of the three
kinds (three zips to one arj and one lzh, in turn), each 17 KB to 5.4 MB
(sizes spread evenly on a log scale) with 4 to 199 members, most of their
bytes already packed (random, as the programs and pictures of an upload
area are) and small text files among them; FILE_ID.DIZ of 200 to 900 bytes among them at
a random place. zip and arj by Info-ZIP zip and arj; lzh, which no Debian
package writes, by the tests' writer (make_lzh -0, members stored). The
same seed gives the same area.
    make_mixed.py FOLDER COUNT MAKE_LZH"""
import math
import os
import random
import subprocess
import sys

folder, count, make_lzh = sys.argv[1], int(sys.argv[2]), sys.argv[3]
random.seed(17)
words = ("the a file tool for DOS and with new fast small disk copy text "
         "editor game utility version archive support update fixed").split()


def make_corpus(size):
    out, line, total = [], [], 0
    while total < size:
        line.append(random.choice(words))
        if len(line) > random.randint(6, 12):
            out.append(" ".join(line) + "\r\n")
            total += len(out[-1])
            line = []
    return "".join(out).encode()


corpus = make_corpus(1 << 18)


def text(size):
    start = random.randrange(len(corpus))
    out = (corpus[start:] + corpus) * (size // len(corpus) + 1)
    return out[:size]


def description():
    lines = ["%s %d.%d - %s" % (random.choice(words).upper(), random.randint(1, 9),
                                random.randint(0, 99), " ".join(random.sample(words, 5)))]
    size = random.randint(200, 900)
    while sum(len(l) + 2 for l in lines) < size:
        lines.append(" ".join(random.sample(words, random.randint(3, 7)))[:44])
    return ("\r\n".join(lines) + "\r\n").encode()


os.makedirs(folder, exist_ok=True)
scratch = os.path.join(folder, ".scratch")
low, high = math.log(17.5e3), math.log(5.35e6)


def make_archive(path, kind, members, budget):
    """Writes one archive of members files (FILE_ID.DIZ among them) of about
    budget bytes in all, and returns its size."""
    os.makedirs(scratch, exist_ok=True)
    names = []
    weights = [random.random() + 0.05 for _ in range(members - 1)]
    for number, weight in enumerate(weights):
        size = max(16, int(budget * weight / sum(weights)))
        name = "FILE%03d.%s" % (number, random.choice(("EXE", "DAT", "TXT", "GIF", "DOC")))
        with open(os.path.join(scratch, name), "wb") as out:
            # Small text files (read-me files, documents) pack to about a
            # third: three times their share of bytes. The rest is packed.
            small_text = name.endswith((".TXT", ".DOC")) and size < 32768
            out.write(text(3 * size) if small_text else random.randbytes(size))
        names.append(name)
    names.insert(random.randint(0, len(names)), "FILE_ID.DIZ")
    with open(os.path.join(scratch, "FILE_ID.DIZ"), "wb") as out:
        out.write(description())
    if os.path.exists(path):
        os.remove(path)
    if kind == "zip":
        subprocess.run(["zip", "-q", "-X", path] + names, cwd=scratch, check=True)
    elif kind == "arj":
        subprocess.run(["arj", "a", "-m1", "-y", path] + names, cwd=scratch, check=True,
                       stdout=subprocess.DEVNULL)
    else:
        with open(path, "wb") as out:
            subprocess.run([make_lzh, "-0"] + names, cwd=scratch, check=True, stdout=out)
    for name in names:
        os.remove(os.path.join(scratch, name))
    return os.path.getsize(path)


for index in range(count):
    kind = ("zip", "zip", "zip", "arj", "lzh")[index % 5]
    target = math.exp(low + (high - low) * ((index * 7919) % count) / max(count - 1, 1))
    members = int(round(math.exp(math.log(4) + (math.log(199) - math.log(4)) * random.random())))
    path = os.path.abspath(os.path.join(folder, "M%03d.%s" % (index + 1, kind.upper())))
    budget = max(target - 1000 - 90 * members, 2000)
    # Made again, its bytes scaled, while it falls outside 17 KB to 5.4 MB.
    for attempt in range(4):
        size = make_archive(path, kind, members, budget)
        if 17e3 <= size <= 5.4e6:
            break
        budget *= target / size
os.rmdir(scratch)
