"""No references lost or leaked: one interpreter imports, fails and imports
again, round after round, failing at several steps, and the reference counts
of what a run touches, and the number of objects the collector tracks, stay
the same from one round to the next."""
import harness

ROUNDS = '''
import __builtin__, gc, os, random, sys

image = os.path.join(sys.argv[1], "JPEGImages", "b.jpg")
real_stdout, real_splitext, real_range = sys.stdout, os.path.splitext, __builtin__.range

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
def set_range(function): __builtin__.range = function
def set_arguments(arguments): sys.argv[1:] = arguments
def remove_range(): del __builtin__.range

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
        failures.append(sys.exc_info()[0].__name__)
    finally:
        fixing()
    sys.exc_clear()
    del sys.modules["parcelmix"]

watched = [sys.argv, sys.argv[1], sys.argv[2], sys.argv[3], intern("in_dir"), intern("names"),
           intern("JPEGImages"), intern("__import__"), real_range, __builtin__, os, os.path.join,
           random.shuffle, real_stdout]

def snapshot():
    gc.collect()
    # (less the snapshots kept so far, each a list the collector tracks)
    counts = [sys.getrefcount(value) for value in watched] + [len(gc.get_objects()) - len(snapshots)]
    if hasattr(sys, "gettotalrefcount"):
        counts.append(sys.gettotalrefcount())
    return counts

failures, snapshots = [], []
for round in range(6):
    for breaking, fixing in breakers:
        failed_import(breaking, fixing)
    snapshots.append(snapshot())
note("failures", failures[:len(breakers)])
note("snapshots", snapshots)
attempt()
'''


class ReferenceTest(harness.WorkspaceTest):

    def test_rounds_of_failed_imports(self):
        harness.make_dataset(self.in_dir, ['a.xml', 'b.xml', 'c.xml'])
        argv = ['run.py', self.in_dir, self.out_dir, '1']
        # b.jpg is second in the order: the run at 50 fails on a later sample.
        seed = next(seed for seed in range(100) if harness.shuffled(self.in_dir, seed)[1] == 'b.xml')
        outcome = harness.run_case(argv, script=harness.seeded(seed, ROUNDS))
        self.assertEqual(outcome.notes['failures'], ['IndexError', 'IOError', 'NameError', 'KeyError',
                                                      'IOError', 'ZeroDivisionError'], outcome.stderr)
        snapshots = outcome.notes['snapshots']
        # The first round makes what is made once per process (the names).
        for later in snapshots[2:]:
            self.assertEqual(later, snapshots[1], snapshots)
        # And the interpreter is sound for a complete run afterwards.
        self.assertEqual(outcome.only['error'], None)
        self.assertEqual(outcome.returncode, 0)


if __name__ == '__main__':
    harness.main()
