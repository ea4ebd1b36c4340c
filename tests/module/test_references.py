"""No references lost or leaked: one interpreter imports, fails and imports
again, a thousand times, failing at several steps, and the reference counts
of what a run touches, the number of objects the collector tracks and the
process's memory stay flat. And the two references a fault can quietly get
wrong: an exact integer taken from sys.argv, and the module a failed import
leaves behind."""
import os
import sys

import harness
import voc_fixtures

ROUNDS = '''
import gc, os, random, sys

intern = getattr(sys, "intern", None) or builtins.intern
image = os.path.join(sys.argv[1], "JPEGImages", "b.jpg")
real_stdout, real_splitext, real_range = sys.stdout, os.path.splitext, builtins.range

class BreakingStream(object):
    def write(self, text):
        if text.startswith("2/"):
            raise IOError("stream broke")
        real_stdout.write(text)

def walk_failing(name):
    yield name
    raise KeyError("walk")

def set_stdout(stream): sys.stdout = stream
def set_splitext(function): os.path.splitext = function
def set_range(function): builtins.range = function
def set_arguments(arguments): sys.argv[1:] = arguments
def remove_range(): del builtins.range

# (what breaks a run at some step, what puts it right)
breakers = [
    (lambda: set_arguments([]), lambda: set_arguments(arguments)),             # 9
    (lambda: os.rename(image, image + ".away"), lambda: os.rename(image + ".away", image)),  # 50
    (remove_range, lambda: set_range(real_range)),                              # 31
    (lambda: set_splitext(walk_failing), lambda: set_splitext(real_splitext)),  # 33
    (lambda: set_stdout(BreakingStream()), lambda: set_stdout(real_stdout)),   # 56
    (lambda: set_arguments(arguments[:2] + ["0"]), lambda: set_arguments(arguments)),  # 18
]
arguments = sys.argv[1:]

def failed_import(breaking, fixing):
    breaking()
    try:
        import parcelmix
    except Exception:
        if len(failures) < len(breakers):
            failures.append(sys.exc_info()[0].__name__)
    finally:
        fixing()
    if hasattr(sys, "exc_clear"):
        sys.exc_clear()
    sys.modules.pop("parcelmix", None)  # (Python 2 keeps a failed module)

watched = [sys.argv, sys.argv[1], sys.argv[2], sys.argv[3], intern("in_dir"), intern("names"),
           intern("JPEGImages"), intern("__import__"), real_range, builtins, os, os.path.join,
           random.shuffle, real_stdout]

def resident_kb():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") // 1024

def snapshot():
    gc.collect()
    # (less the snapshots kept so far, lists the collector tracks)
    tracked = len(gc.get_objects()) - len(snapshots) - len(memory)
    counts = [sys.getrefcount(value) for value in watched] + [tracked]
    if hasattr(sys, "gettotalrefcount"):
        counts.append(sys.gettotalrefcount())
    memory.append([resident_kb(), sys.getallocatedblocks() if hasattr(sys, "getallocatedblocks") else 0])
    return counts

failures, snapshots, memory = [], [], []
imports = 0
for round in range(ROUND_COUNT):
    for breaking, fixing in breakers:
        failed_import(breaking, fixing)
        imports += 1
    if round < 3 or round == ROUND_COUNT - 1:
        snapshots.append(snapshot())
note("imports", imports)
note("failures", failures)
note("snapshots", snapshots)
note("memory", memory)
attempt()
'''

# sys.argv[3] is an exact integer, which int() passes on as it is: the
# namespace holds one reference more to it afterwards; after a complete run
# the interpreter's copy of the namespace, which it keeps for later imports
# of a single-phase extension, holds one more.
INTEGER_ARGUMENT = '''
import gc, sys
groups = 10 ** 30 + 1
sys.argv[3] = groups
before = sys.getrefcount(groups)
attempt()
gc.collect()
note("held", sys.getrefcount(groups) - before)
note("argv", sys.argv[3] is groups)
'''

# After a failed import nothing holds the module any more: not the entry,
# not sys.modules (Python 2's entry is deleted here). The namespace lives on
# in the record's frame and in the entry.
FAILED_MODULE = '''
import gc, sys, types
try:
    import parcelmix
except IndexError:
    tb = sys.exc_info()[2]
    while tb.tb_frame.f_code.co_name != "init parcelmix":
        tb = tb.tb_next
    namespace = tb.tb_frame.f_globals
    del tb
if hasattr(sys, "exc_clear"):
    sys.exc_clear()
sys.modules.pop("parcelmix", None)
gc.collect()
holders = [holder for holder in gc.get_referrers(namespace) if isinstance(holder, types.ModuleType)]
note("modules holding the namespace", [holder.__name__ for holder in holders])
note("namespace", sorted(key for key in namespace if not key.startswith("__")))
'''

# A thousand failing imports may grow the process by no more than this: a
# leaked module and namespace per import would be several blocks each time,
# and a megabyte or more. (The interpreter's own caches settle after a few
# hundred blocks.)
RESIDENT_GROWTH_KB = 256
BLOCK_GROWTH = 1000
# A sanitized module runs with the sanitizer's runtime preloaded.
UNDER_ADDRESS_SANITIZER = 'libasan' in os.environ.get('LD_PRELOAD', '')


class ReferenceTest(harness.WorkspaceTest):

    def test_a_thousand_failed_imports(self):
        voc_fixtures.make_dataset(self.work, ['a', 'b', 'c'])
        argv = ['run.py', self.in_dir, self.out_dir, '1']
        # b.jpg is second in the order: the run at 50 fails on a later sample.
        seed = next(seed for seed in range(100) if harness.shuffled(self.in_dir, seed)[1] == 'b.xml')
        script = harness.seeded(seed, ROUNDS.replace('ROUND_COUNT', '167'))
        outcome = harness.run_case(argv, script=script)
        self.assertEqual(outcome.notes['imports'], 1002)
        self.assertEqual(outcome.notes['failures'], [
            'IndexError', harness.host('no file to copy'), 'NameError', 'KeyError',
            harness.host('IOError raised'), 'ZeroDivisionError'], outcome.stderr)
        snapshots = outcome.notes['snapshots']
        # The first round makes what is made once per process (the names).
        for later in snapshots[2:]:
            self.assertEqual(later, snapshots[1], snapshots)
        (resident_start, blocks_start), (resident_end, blocks_end) = (outcome.notes['memory'][1],
                                                                      outcome.notes['memory'][-1])
        if UNDER_ADDRESS_SANITIZER:
            # Its allocator keeps freed memory in quarantine and caches: the
            # resident size then measures the sanitizer, not the module.
            sys.stderr.write('(resident size not compared under AddressSanitizer) ')
        else:
            self.assertLess(resident_end - resident_start, RESIDENT_GROWTH_KB, outcome.notes['memory'])
        self.assertLess(blocks_end - blocks_start, BLOCK_GROWTH, outcome.notes['memory'])
        # And the interpreter is sound for a complete run afterwards.
        self.assertEqual(outcome.only['error'], None)
        self.assertEqual(outcome.returncode, 0)

    def test_integer_argument_is_borrowed(self):
        # (a complete run; and one that fails at the listing, after the
        # conversion)
        for dataset, error, held in [(True, None, 2), (False, harness.host('no folder to list'), 1)]:
            if dataset:
                voc_fixtures.make_dataset(self.work, ['a'])
            outcome = harness.run_case(['run.py', self.in_dir, self.out_dir, '0'], script=INTEGER_ARGUMENT)
            record = outcome.only
            self.assertEqual(record['error'] and record['error'][0], error, record)
            self.assertEqual(record['namespace']['groups'], repr(10 ** 30 + 1))
            self.assertEqual(outcome.notes, {'held': held, 'argv': True}, error)
            self.tearDown()
            self.setUp()

    def test_failed_import_releases_the_module(self):
        outcome = harness.run_case(['run.py'], script=FAILED_MODULE)
        self.assertEqual(outcome.returncode, 0, outcome.stderr)
        self.assertEqual(outcome.notes['modules holding the namespace'], [])
        self.assertEqual(outcome.notes['namespace'], ['os', 'random', 'shutil', 'sys'])


if __name__ == '__main__':
    harness.main()
