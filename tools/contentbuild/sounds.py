"""The game's sound effects: synthesized with sox, voice lines spoken by espeak-ng, encoded to
mp3 with lame where the file name says so. Every command runs without a shell."""

import os
import subprocess
import tempfile

RATE = "44100"
# sox dithers whenever it writes 16-bit samples and seeds its noise generators from the clock;
# -R makes both repeatable, so every build of the content has the same sounds (and the same peaks).
SOX = ["sox", "-R"]


def _run(args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def _sox_synth(out, *effects):
    _run(SOX + ["-n", "-r", RATE, "-c", "1", "-b", "16", out] + list(effects))


def _notes(out, notes, length, tmp):
    """A little tune: (frequency, seconds) notes with a soft pluck envelope, one after another."""
    parts = []
    for i, (freq, seconds) in enumerate(notes):
        part = os.path.join(tmp, os.path.basename(out) + ".%d.wav" % i)
        _sox_synth(part, "synth", str(seconds), "pluck", str(freq), "fade", "0", str(seconds),
                   str(seconds * 0.7), "gain", "-4")
        parts.append(part)
    _run(SOX + parts + [out, "pad", "0", str(length)])


def _voice(out, words, tmp, pitch="70"):
    raw = os.path.join(tmp, os.path.basename(out) + ".voice.wav")
    _run(["espeak-ng", "-v", "en-us+f3", "-s", "150", "-p", pitch, "-a", "160", "-w", raw, words])
    _run(SOX + [raw, "-r", RATE, "-c", "1", "-b", "16", out, "norm", "-3"])


def _mix(out, inputs):
    _run(SOX + ["-m"] + inputs + [out, "norm", "-2"])


# Every sound peaks at about -1 dBFS: loud enough on a phone's speaker, with a little room for
# the encoder's overshoot, and the game keeps sounds that meet from adding up past full scale.
PEAK_DBFS = -1.0


def _peak(path):
    """The largest absolute sample of a sound file (mp3 decoded), 0..1, read from sox's stat."""
    result = subprocess.run(["sox", path, "-n", "stat"], check=True, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)
    peak = 0.0
    for line in result.stderr.splitlines():
        if line.startswith(("Maximum amplitude", "Minimum amplitude")):
            peak = max(peak, abs(float(line.split(":")[1])))
    return peak


def _normalise(path):
    """Rewrites a wav in place so that it peaks at PEAK_DBFS."""
    tmp = path + ".norm.wav"
    _run(SOX + [path, tmp, "norm", str(PEAK_DBFS)])
    os.replace(tmp, path)


def _wav(source, out):
    """The packaged wav of a synthesized sound, normalised."""
    if source != out:
        _run(SOX + [source, out])
    _normalise(out)


def _mp3(wav, out):
    """Encodes a normalised mp3. The encoder's filtering and ringing move the decoded peak off
    the source's, and not in proportion, so the source is scaled and encoded again a few times
    and the encoding whose peak lies nearest the target is kept."""
    _normalise(wav)
    target = 10 ** (PEAK_DBFS / 20)
    scale, best = 1.0, None
    for attempt in range(4):
        candidate = out + ".%d.mp3" % attempt
        _run(["lame", "--quiet", "-b", "96", "--noreplaygain", "--scale", "%.4f" % scale, wav,
              candidate])
        peak = _peak(candidate)
        if best is None or abs(peak - target) < abs(best[0] - target):
            best = (peak, candidate)
        if abs(peak - target) < 0.01 * target:
            break
        scale *= target / peak
    os.replace(best[1], out)
    for attempt in range(4):
        leftover = out + ".%d.mp3" % attempt
        if os.path.exists(leftover):
            os.remove(leftover)


CHEERS = ["Well done!", "Great job!", "Super!", "You did it!", "Fantastic!", "Hooray!",
          "Brilliant!", "Wonderful!"]


def build(sounds_dir):
    """Writes every sound under sounds_dir (the resource root's "Sounds/")."""
    os.makedirs(sounds_dir, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        def wav(name):
            return os.path.join(tmp, name + ".wav")

        # Pieces burst apart: a short airy whoosh falling in pitch.
        _sox_synth(wav("split"), "synth", "0.45", "pinknoise", "band", "-n", "1800", "1200",
                   "fade", "q", "0.05", "0.45", "0.3", "gain", "-6")
        _mp3(wav("split"), os.path.join(sounds_dir, "Splitting_1.mp3"))
        # A piece snaps home: a bright two-note ding.
        _notes(wav("matched"), [(1318.5, 0.09), (1760, 0.25)], 0.05, tmp)
        _wav(wav("matched"), os.path.join(sounds_dir, "matched.wav"))
        # A piece let go away from its slot: a soft falling boing.
        _sox_synth(wav("leave"), "synth", "0.3", "sine", "520-260", "fade", "0", "0.3", "0.2",
                   "gain", "-8")
        _mp3(wav("leave"), os.path.join(sounds_dir, "Touch_Leave_3.mp3"))
        # Completion cheers: a chime under a spoken word.
        for i, words in enumerate(CHEERS, start=1):
            _notes(wav("chime%d" % i), [(783.99, 0.1), (1046.5, 0.1), (1318.5, 0.3)], 0.3, tmp)
            _voice(wav("voice%d" % i), words, tmp)
            _mix(wav("cheer%d" % i), [wav("chime%d" % i), wav("voice%d" % i)])
            _mp3(wav("cheer%d" % i), os.path.join(sounds_dir, "Completed_%d.mp3" % i))
        # The level-complete jingle: a happy arpeggio.
        _notes(wav("jingle"), [(523.25, 0.14), (659.25, 0.14), (783.99, 0.14), (1046.5, 0.14),
                               (783.99, 0.14), (1046.5, 0.5)], 0.2, tmp)
        _mp3(wav("jingle"), os.path.join(sounds_dir, "levelCompleted.mp3"))
        # A balloon pops: a very short noise burst.
        _sox_synth(wav("blast"), "synth", "0.12", "whitenoise", "highpass", "600", "fade", "0",
                   "0.12", "0.1", "gain", "-3")
        _wav(wav("blast"), os.path.join(sounds_dir, "Ballon_Blast.wav"))
        # Button press: a quick wooden click.
        _sox_synth(wav("button"), "synth", "0.07", "sine", "900-600", "fade", "0", "0.07", "0.05",
                   "gain", "-5")
        _mp3(wav("button"), os.path.join(sounds_dir, "button_1.mp3"))
        # A popup opens: a rising sparkle.
        _notes(wav("popup"), [(880, 0.07), (1174.66, 0.07), (1567.98, 0.2)], 0.05, tmp)
        _mp3(wav("popup"), os.path.join(sounds_dir, "Popup_1.mp3"))
        # A wrong answer at the parental gate: a gentle low "uh-oh".
        _notes(wav("wrong"), [(392, 0.18), (311.13, 0.35)], 0.05, tmp)
        _wav(wav("wrong"), os.path.join(sounds_dir, "wrong.wav"))
