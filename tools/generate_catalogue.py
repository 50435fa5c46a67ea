#!/usr/bin/env python3
"""Writes the compiled-in headphone catalogue from the checked-in row table and
the published measurements.

    python3 tools/generate_catalogue.py [--measurements DIR] [--check]

Inputs:
  tools/catalogue_rows.tsv    one line per target row: name, form, id digits,
                              source membership, consumer-check flag, grade, rig
  tools/catalogue_brands.txt  the brand list (a row's brand is the longest entry
                              its name starts with, followed by a blank)
  DIR (default ../shared/measurements next to the repository):
      index.csv, raw/<id>.csv, targets/*.csv

Outputs (all committed; the build never runs this script):
  source/catalogue/CatalogueData.cpp
  source/catalogue/CatalogueCounts.h
  source/catalogue/NeutralReferenceData.cpp  the dataset's frequency grid and
      the two neutral references on it, which the plug-in needs to prepare a
      measurement the user imports exactly as this script prepares the catalogue

Each measured curve is the raw measurement minus the neutral reference of its
form, smoothed (1/12-octave Savitzky-Golay, blended into a 2-octave one above
about 7 kHz), resampled onto the 121-point grid, rounded to 0.01 dB and clamped
to the catalogue's range. Band levels are the log-frequency interpolation of
that rounded curve, stored to 0.0001 dB. Models without a measurement keep
all-zero levels, an empty measurement source and `measured` false, and are
listed in kUnmeasuredModelIds.

Each measured record names who measured it and on which rig (index.csv's
measurement_source and rig) and where the data came from: the repository and
commit of index.csv's dataset_path ("owner/repo@commit:path"; a bare path is
in the AutoEq repository). When dataset_path records no commit, the commit
that the row's status names for that repository is used; otherwise the
revision is left empty (not recorded).

--check regenerates in memory and exits with 1 when a committed output differs.
Pure standard-library Python 3 so that CI and contributors need nothing else.
"""

import argparse
import bisect
import cmath
import csv
import math
import os
import re
import sys

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ROWS_FILE = os.path.join(REPO, 'tools', 'catalogue_rows.tsv')
BRANDS_FILE = os.path.join(REPO, 'tools', 'catalogue_brands.txt')
DATA_CPP = os.path.join(REPO, 'source', 'catalogue', 'CatalogueData.cpp')
COUNTS_H = os.path.join(REPO, 'source', 'catalogue', 'CatalogueCounts.h')
REFERENCE_CPP = os.path.join(REPO, 'source', 'catalogue', 'NeutralReferenceData.cpp')
DEFAULT_MEASUREMENTS = os.path.join(os.path.dirname(REPO), 'shared', 'measurements')
COMMAND = 'python3 tools/generate_catalogue.py --measurements ../shared/measurements'

NUM_SOURCE = 330
NUM_TARGET = 408
# The dataset's common grid: 20 * 1.01^n Hz, n = 0..694, written with two decimals.
DATASET_POINTS = 695
FORMS = {'over-ear': 0, 'in-ear': 1, 'earbud': 2}
GRID_HZ = [round(20.0 * 2.0 ** (i / 12.0), 2) for i in range(121)]
BANDS_HZ = [31.5, 50.0, 80.0, 125.0, 200.0, 315.0, 500.0, 800.0, 1250.0, 2000.0, 3150.0, 5000.0, 8000.0, 12500.0]

# Every curve value is kept inside the range the shipped tables promise; open
# earbuds otherwise fall far below it in the deep bass, where no seal exists.
CURVE_MIN_DB = -11.73
CURVE_MAX_DB = 27.7

SMOOTH_OCTAVES = 1.0 / 12.0
TREBLE_OCTAVES = 2.0
TREBLE_BLEND_LO_HZ = 6000.0
TREBLE_BLEND_HI_HZ = 8000.0

IN_EAR_SHELF = dict(fc=105.0, q=0.7, gain_db=8.0, fs=44100.0)

# dataset_path without a repository prefix is a path inside this one.
DEFAULT_DATASET = 'jaakkopasanen/AutoEq'


class DataError(Exception):
    pass


# ---------------------------------------------------------------- row table --

def slug(name):
    return re.sub(r'[^a-z0-9]+', '-', name.lower()).strip('-')


def read_brands():
    with open(BRANDS_FILE, encoding='utf-8') as fh:
        brands = [line.rstrip('\n') for line in fh if line.strip() and not line.startswith('#')]
    if len({b.lower() for b in brands}) != len(brands):
        raise DataError('catalogue_brands.txt: two brands are equal ignoring case')
    return brands


def brand_of(name, brands):
    matches = [b for b in brands if name.startswith(b + ' ')]
    if not matches:
        raise DataError('no brand for %r' % name)
    return max(matches, key=len)


def read_rows(brands):
    with open(ROWS_FILE, encoding='utf-8', newline='') as fh:
        lines = [line.rstrip('\n') for line in fh if not line.startswith('#')]
    header = lines[0].split('\t')
    rows = []
    for n, line in enumerate(lines[1:]):
        cells = line.split('\t')
        if len(cells) != len(header):
            raise DataError('catalogue_rows.tsv line %d: %d cells, expected %d' % (n + 1, len(cells), len(header)))
        r = dict(zip(header, cells))
        if int(r['row']) != n:
            raise DataError('catalogue_rows.tsv: row %s out of order' % r['row'])
        if r['form'] not in FORMS or r['grade'] not in ('A', 'B') or not re.fullmatch(r'[0-9a-f]{8}', r['digits']):
            raise DataError('catalogue_rows.tsv row %d: bad form, grade or digits' % n)
        form = FORMS[r['form']]
        rows.append({
            'row': n,
            'name': r['name'],
            'id': '%s-%s-%s' % (slug(r['name']), r['form'], r['digits']),
            'brand': brand_of(r['name'], brands),
            'form': form,
            'formWord': r['form'],
            'inSource': r['source'] == '1',
            'listeningReference': form != 0,
            'consumerCheck': r['check'] == '1',
            'grade': r['grade'],
            'rig': r['rig'],
        })
    check_rows(rows)
    return rows


def check_rows(rows):
    """The tables' shape is relied on by index arithmetic elsewhere, so refuse
    to write anything that breaks it."""
    if len(rows) != NUM_TARGET:
        raise DataError('%d target rows, expected %d' % (len(rows), NUM_TARGET))
    for key in ('id', 'name'):
        if len({r[key] for r in rows}) != len(rows):
            raise DataError('duplicate %s in catalogue_rows.tsv' % key)
    forms = [r['form'] for r in rows]
    if forms != sorted(forms, key=lambda f: f != 0):
        raise DataError('over-ear rows must come before in-ear and earbud rows')
    source = [r for r in rows if r['inSource']]
    if len(source) != NUM_SOURCE:
        raise DataError('%d source rows, expected %d' % (len(source), NUM_SOURCE))
    for r in source:
        # The source copy keeps the twin's strings, so a twin may not carry a
        # grade or rig that the source copy would have to drop.
        if r['form'] != 0 or r['grade'] != 'A' or r['rig']:
            raise DataError('source row %d must be an over-ear, grade A model without rig' % r['row'])


# ------------------------------------------------------------ measurements --

def read_response(path):
    freq, level = [], []
    with open(path, encoding='utf-8', newline='') as fh:
        for rec in csv.DictReader(fh):
            f, v = float(rec['frequency']), float(rec['raw'])
            if not (math.isfinite(f) and math.isfinite(v)) or (freq and f <= freq[-1]) or f <= 0:
                raise DataError('%s: frequencies must be positive, finite and increasing' % path)
            freq.append(f)
            level.append(v)
    if len(freq) < 2:
        raise DataError('%s: too few points' % path)
    return freq, level


def interp(x, xp, fp):
    """Linear interpolation that holds the end values outside xp."""
    if x <= xp[0]:
        return fp[0]
    if x >= xp[-1]:
        return fp[-1]
    j = bisect.bisect_right(xp, x) - 1
    return fp[j] + (fp[j + 1] - fp[j]) * (x - xp[j]) / (xp[j + 1] - xp[j])


def low_shelf_db(f, fc, q, gain_db, fs):
    """Magnitude of the RBJ cookbook low-shelf biquad."""
    a = 10.0 ** (gain_db / 40.0)
    w0 = 2.0 * math.pi * fc / fs
    alpha = math.sin(w0) / (2.0 * q)
    cw = math.cos(w0)
    sa = 2.0 * math.sqrt(a) * alpha
    b0 = a * ((a + 1) - (a - 1) * cw + sa)
    b1 = 2 * a * ((a - 1) - (a + 1) * cw)
    b2 = a * ((a + 1) - (a - 1) * cw - sa)
    a0 = (a + 1) + (a - 1) * cw + sa
    a1 = -2 * ((a - 1) + (a + 1) * cw)
    a2 = (a + 1) + (a - 1) * cw - sa
    z = cmath.exp(-2j * math.pi * f / fs)
    return 20.0 * math.log10(abs((b0 + b1 * z + b2 * z * z) / (a0 + a1 * z + a2 * z * z)))


def load_references(targets_dir):
    over = read_response(os.path.join(targets_dir, 'harman-over-ear-2018.csv'))
    f, v = read_response(os.path.join(targets_dir, 'autoeq-in-ear.csv'))
    # In-ear and earbud measurements share one reference: the in-ear target
    # lifted by a bass shelf (earbuds have no reference of their own).
    inear = (f, [x + low_shelf_db(fx, **IN_EAR_SHELF) for fx, x in zip(f, v)])
    # The plug-in compiles both in on one grid, the dataset's own.
    expected = [float('%.2f' % (20.0 * 1.01 ** n)) for n in range(DATASET_POINTS)]
    if over[0] != expected or f != expected:
        raise DataError('the neutral references are not on the dataset grid 20 * 1.01^n Hz, n = 0..%d'
                        % (DATASET_POINTS - 1))
    return {0: over, 1: inear, 2: inear}


def window_points(freq, octaves):
    ratio = math.fsum(b / a for a, b in zip(freq, freq[1:])) / (len(freq) - 1)
    n = round(math.log(2.0 ** octaves) / math.log(ratio))
    return n + 1 if n % 2 == 0 else n


def quadratic_fit(ys):
    """Least-squares parabola through ys at x = -m..m; returns a function of x."""
    m = (len(ys) - 1) // 2
    xs = range(-m, m + 1)
    s2 = sum(x * x for x in xs)
    s4 = sum(x ** 4 for x in xs)
    ty = math.fsum(ys)
    txy = math.fsum(x * y for x, y in zip(xs, ys))
    tx2y = math.fsum(x * x * y for x, y in zip(xs, ys))
    w = len(ys)
    det = w * s4 - s2 * s2
    a = (ty * s4 - s2 * tx2y) / det
    b = txy / s2
    c = (w * tx2y - s2 * ty) / det
    return lambda x: a + b * x + c * x * x


def savitzky_golay2(y, window):
    """Order-2 Savitzky-Golay smoothing; the first and last half windows take
    the parabola fitted to the first and last full window."""
    m = window // 2
    if window < 3 or window > len(y):
        raise DataError('smoothing window of %d points does not fit %d points' % (window, len(y)))
    denom = (2 * m - 1) * (2 * m + 1) * (2 * m + 3)
    coeffs = [3.0 * (3 * m * m + 3 * m - 1 - 5 * k * k) / denom for k in range(-m, m + 1)]
    out = list(y)
    for n in range(m, len(y) - m):
        out[n] = math.fsum(c * v for c, v in zip(coeffs, y[n - m:n + m + 1]))
    head = quadratic_fit(y[:window])
    tail = quadratic_fit(y[-window:])
    for n in range(m):
        out[n] = head(n - m)
        out[len(y) - 1 - n] = tail(m - n)
    return out


def smooth(freq, y):
    normal = savitzky_golay2(y, window_points(freq, SMOOTH_OCTAVES))
    treble = savitzky_golay2(y, window_points(freq, TREBLE_OCTAVES))
    fc = math.sqrt(TREBLE_BLEND_HI_HZ / TREBLE_BLEND_LO_HZ) * TREBLE_BLEND_LO_HZ
    half = math.log10(TREBLE_BLEND_HI_HZ) - math.log10(fc)
    out = []
    for f, yn, yt in zip(freq, normal, treble):
        k = 1.0 / (1.0 + math.exp(-(math.log10(f) - math.log10(fc)) / (half / 4.0)))
        out.append(yn * (1.0 - k) + yt * k)
    return out


def round_db(x, decimals):
    r = round(x, decimals)
    return 0.0 if r == 0 else r  # no "-0" in the output


def curve_from_raw(freq, raw, reference):
    ref_f, ref_v = reference
    log_ref_f = [math.log(f) for f in ref_f]
    log_f = [math.log(f) for f in freq]
    error = [v - interp(lf, log_ref_f, ref_v) for lf, v in zip(log_f, raw)]
    s = smooth(freq, error)
    curve = [round_db(interp(math.log(g), log_f, s), 2) for g in GRID_HZ]
    return [min(max(c, CURVE_MIN_DB), CURVE_MAX_DB) for c in curve]


def band_levels(curve):
    out = []
    for b in BANDS_HZ:
        j = bisect.bisect_right(GRID_HZ, b) - 1
        f0, f1 = GRID_HZ[j], GRID_HZ[j + 1]
        t = (math.log(b) - math.log(f0)) / (math.log(f1) - math.log(f0))
        out.append(round_db(curve[j] + (curve[j + 1] - curve[j]) * t, 4))
    return out


def read_index(base):
    path = os.path.join(base, 'index.csv')
    with open(path, encoding='utf-8', newline='') as fh:
        return {rec['id']: rec for rec in csv.DictReader(fh)}


def dataset_revision(rec):
    """Repository and commit a row's measurement was taken from."""
    path, status = rec['dataset_path'], rec['status']
    m = re.match(r'([\w.-]+/[\w.-]+)(?:@([0-9a-f]{7,40}))?:', path)
    dataset, commit = (m.group(1), m.group(2) or '') if m else (DEFAULT_DATASET, '')
    if not commit:
        # Only a commit named for the same repository can stand in for it.
        m = re.search(re.escape(dataset) + r'\b[^;]*?\bat commit ([0-9a-f]{7,40})\b', status)
        commit = m.group(1) if m else ''
    return dataset, commit


def attach_measurements(rows, base):
    index = read_index(base)
    references = load_references(os.path.join(base, 'targets'))
    for r in rows:
        rec = index.get(r['id'])
        if rec is None:
            raise DataError('index.csv has no entry for %s' % r['id'])
        if rec['name'] != r['name']:
            raise DataError('index.csv names %s %r, the row table %r' % (r['id'], rec['name'], r['name']))
        raw_path = os.path.join(base, 'raw', r['id'] + '.csv')
        r['curve'] = None
        r['bands'] = None
        r['source'] = ''
        r['dataset'] = ''
        r['revision'] = ''
        if not os.path.exists(raw_path):
            if rec['raw_file']:
                raise DataError('index.csv lists %s but the file is missing' % rec['raw_file'])
            continue
        if not rec['measurement_source']:
            raise DataError('%s has a measurement but index.csv names nobody who published it' % r['id'])
        freq, raw = read_response(raw_path)
        r['curve'] = curve_from_raw(freq, raw, references[r['form']])
        r['bands'] = band_levels(r['curve'])
        r['source'] = rec['measurement_source'] + (' (%s)' % rec['rig'] if rec['rig'] else '')
        r['dataset'], r['revision'] = dataset_revision(rec)


# ------------------------------------------------------------------ output --

def cpp_string(text):
    out = []
    for byte in text.encode('utf-8'):
        ch = chr(byte)
        if ch in '"\\':
            out.append('\\' + ch)
        elif 32 <= byte < 127:
            out.append(ch)
        else:
            out.append('\\%03o' % byte)  # octal: never swallows a following digit or letter
    return '"' + ''.join(out) + '"'


def number(x, decimals):
    text = '%.*f' % (decimals, x)
    if '.' in text:
        text = text.rstrip('0').rstrip('.')
    return '0' if text == '-0' else text


def number_list(values, decimals, per_line, indent):
    lines = []
    for i in range(0, len(values), per_line):
        lines.append(indent + ', '.join(number(v, decimals) for v in values[i:i + per_line]))
    return ',\n'.join(lines)


def record(r):
    head = '    { %s, %s, %s, %s, %s, \'%s\', %d, %s, %s,' % (
        cpp_string(r['id']), cpp_string(r['name']), cpp_string(r['brand']), cpp_string(r['source']),
        cpp_string(r['rig']), r['grade'], r['form'], 'true' if r['listeningReference'] else 'false',
        'true' if r['consumerCheck'] else 'false')
    if r['curve'] is None:
        return head + ' {}, {}, false, "", "" },'
    return '%s\n      { %s },\n      {\n%s },\n      true, %s, %s },' % (
        head, ', '.join(number(b, 4) for b in r['bands']), number_list(r['curve'], 2, 20, '        '),
        cpp_string(r['dataset']), cpp_string(r['revision']))


def render_counts(unmeasured):
    return '\n'.join([
        '// Generated by tools/generate_catalogue.py - do not edit. Regenerate with:',
        '//   ' + COMMAND,
        '// clang-format off',
        '#pragma once',
        '',
        'namespace ostrelo::kv',
        '{',
        '',
        '/** Catalogue models that have no published measurement yet (neutral levels). */',
        'inline constexpr int kNumUnmeasuredModels = %d;' % len(unmeasured),
        '',
        '} // namespace ostrelo::kv',
        '',
    ])


def exact_list(values, per_line, indent):
    """repr() gives the shortest text that reads back as the same double."""
    lines = []
    for i in range(0, len(values), per_line):
        lines.append(indent + ', '.join(repr(v) for v in values[i:i + per_line]))
    return ',\n'.join(lines)


def render_references(references):
    freq, over = references[0]
    inear = references[1][1]
    return '\n'.join([
        '// Generated by tools/generate_catalogue.py from the published targets - do not edit.',
        '// Regenerate with:',
        '//   ' + COMMAND,
        '// Targets from the AutoEq dataset (MIT License, (c) Jaakko Pasanen).',
        '// clang-format off',
        '',
        '#include "NeutralReference.h"',
        '',
        'namespace ostrelo::kv',
        '{',
        '',
        '// The dataset\'s grid, 20 * 1.01^n Hz as the files write it (two decimals).',
        'const std::array<double, kNumDatasetPoints> kDatasetFrequenciesHz {',
        number_list(freq, 2, 10, '    '),
        '};',
        '',
        '// Harman over-ear 2018, as published (with its bass shelf).',
        'const std::array<double, kNumDatasetPoints> kOverEarNeutralReferenceDb {',
        exact_list(over, 6, '    '),
        '};',
        '',
        '// AutoEq in-ear plus a low shelf of %+.1f dB at %g Hz, Q %g (RBJ, at %g Hz), at full precision.' % (
            IN_EAR_SHELF['gain_db'], IN_EAR_SHELF['fc'], IN_EAR_SHELF['q'], IN_EAR_SHELF['fs']),
        'const std::array<double, kNumDatasetPoints> kInEarNeutralReferenceDb {',
        exact_list(inear, 4, '    '),
        '};',
        '',
        '} // namespace ostrelo::kv',
        '',
    ])


def render_data(rows, unmeasured):
    source_rows = [r['row'] for r in rows if r['inSource']]
    out = [
        '// Generated by tools/generate_catalogue.py from tools/catalogue_rows.tsv,',
        '// tools/catalogue_brands.txt and the published measurements - do not edit.',
        '// Regenerate with:',
        '//   ' + COMMAND,
        '// Measurement data derived from the AutoEq dataset (MIT License, (c) Jaakko Pasanen);',
        '// each record names who published its measurement.',
        '// clang-format off',
        '',
        '#include "CatalogueCounts.h"',
        '#include "HeadphoneCatalogue.h"',
        '',
        'namespace ostrelo::kv',
        '{',
        '',
        'constexpr std::array<double, kNumResponsePoints> kResponseFrequenciesHz {',
        number_list(GRID_HZ, 2, 12, '    '),
        '};',
        '',
        'constexpr std::array<HeadphoneProfile, kNumTargetProfiles> kTargetProfiles { {',
    ]
    out += [record(r) for r in rows]
    out += [
        '} };',
        '',
        'namespace',
        '{',
        '',
        '// Target row of each source record, in source order.',
        'constexpr std::array<short, kNumSourceProfiles> sourceTargetRows {',
        number_list(source_rows, 0, 20, '    '),
        '};',
        '',
        '// A source copy is its target twin with the destination-only flags cleared;',
        '// building it here keeps the twins identical in everything else.',
        'constexpr std::array<HeadphoneProfile, kNumSourceProfiles> makeSourceProfiles()',
        '{',
        '    std::array<HeadphoneProfile, kNumSourceProfiles> table {};',
        '    for (std::size_t i = 0; i < table.size(); ++i)',
        '    {',
        '        table[i] = kTargetProfiles[static_cast<std::size_t> (sourceTargetRows[i])];',
        '        table[i].formFactor = 0;',
        '        table[i].listeningReference = false;',
        '        table[i].consumerCheck = false;',
        '    }',
        '    return table;',
        '}',
        '',
        '} // namespace',
        '',
        'constexpr std::array<HeadphoneProfile, kNumSourceProfiles> kSourceProfiles = makeSourceProfiles();',
        '',
        'const std::array<const char*, kNumUnmeasuredModels> kUnmeasuredModelIds {',
    ]
    out += ['    %s,' % cpp_string(i) for i in unmeasured]
    out += [
        '};',
        '',
        '} // namespace ostrelo::kv',
        '',
    ]
    return '\n'.join(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--measurements', default=DEFAULT_MEASUREMENTS,
                        help='folder with index.csv, raw/ and targets/ (default: %(default)s)')
    parser.add_argument('--check', action='store_true',
                        help='exit 1 when the committed files differ from what the data gives')
    args = parser.parse_args()

    try:
        if not os.path.isdir(args.measurements):
            raise DataError('measurements folder %s not found' % args.measurements)
        rows = read_rows(read_brands())
        attach_measurements(rows, args.measurements)
        references = load_references(os.path.join(args.measurements, 'targets'))
    except (DataError, OSError, KeyError, ValueError) as e:
        print('generate_catalogue: %s' % e, file=sys.stderr)
        return 2

    unmeasured = [r for r in rows if r['curve'] is None]
    outputs = {DATA_CPP: render_data(rows, [r['id'] for r in unmeasured]),
               COUNTS_H: render_counts(unmeasured),
               REFERENCE_CPP: render_references(references)}

    print('%d of %d target models measured, %d awaiting data:' % (len(rows) - len(unmeasured), len(rows), len(unmeasured)))
    for r in unmeasured:
        print('  row %3d  %s' % (r['row'], r['id']))

    if args.check:
        stale = []
        for path, text in outputs.items():
            try:
                with open(path, encoding='utf-8', newline='') as fh:
                    current = fh.read()
            except OSError:
                current = None
            if current != text:
                stale.append(os.path.relpath(path, REPO))
        if stale:
            print('out of date: %s (run %s)' % (', '.join(stale), COMMAND), file=sys.stderr)
            return 1
        print('catalogue data up to date')
        return 0

    for path, text in outputs.items():
        with open(path, 'w', encoding='utf-8', newline='') as fh:
            fh.write(text)
    return 0


if __name__ == '__main__':
    sys.exit(main())
