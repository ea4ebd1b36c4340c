"""Runs one case in a fresh interpreter: python driver.py CASE REPORT, with
the interpreter under test (Python 2.7 or 3).

CASE is a JSON file with "argv" (what sys.argv is set to), "prelude"
(code run before the first import: seeding, patching, stream tricks) and
"script" (the code that imports, "attempt()" unless told). Each attempt()
imports a module and records what came of it; the records go to REPORT as
JSON. The driver writes nothing to the console itself, so the case's
standard output is exactly what the module and the prelude wrote.
"""
import json
import sys
import traceback

case_path, report_path = sys.argv[1], sys.argv[2]


PY2 = sys.version_info[0] == 2


def plain(value):
    """JSON gives unicode; on Python 2 the case meant byte strings."""
    if PY2 and isinstance(value, unicode):  # noqa: F821 (Python 2 only)
        return value.encode('utf-8')
    if isinstance(value, list):
        return [plain(item) for item in value]
    if isinstance(value, dict):
        return dict((plain(key), plain(item)) for key, item in value.items())
    return value


with open(case_path) as case_file:
    case = plain(json.load(case_file))

attempts = []


def describe(value, key=None):
    """A comparable text of a namespace value: a module by its name (and
    whether it is the one the interpreter has registered), the import's
    __loader__ and __spec__ by their types, else its repr."""
    if key in ('__loader__', '__spec__') and value is not None:
        return '<%s>' % type(value).__name__
    if type(value) is type(sys):
        registered = sys.modules.get(value.__name__) is value
        return '<module %s%s>' % (value.__name__, '' if registered else ' (unregistered)')
    return repr(value)


def describe_namespace(namespace):
    return dict((key, describe(value, key)) for key, value in namespace.items())


def failed_namespace(tb):
    """The namespace the module's traceback record carries as its globals."""
    while tb is not None:
        if tb.tb_frame.f_code.co_name == 'init parcelmix':
            return tb.tb_frame.f_globals
        tb = tb.tb_next
    return None


def attempt(name='parcelmix', enter=None):
    """Imports name (or calls enter(), for the probe) and records the outcome.
    A case's after_import(), when it defines one, runs as soon as the import
    returns, before anything is recorded."""
    record = {}
    try:
        try:
            module = enter() if enter else __import__(name)
        finally:
            scope.get('after_import', lambda: None)()
    except BaseException:
        kind, error, tb = sys.exc_info()
        namespace = failed_namespace(tb)
        record['error'] = [kind.__name__, str(error)]
        # The first entry is this function's own line. A line that cannot
        # be read from its file is None on Python 2 and '' on Python 3.
        record['traceback'] = [list(entry)[:3] + [list(entry)[3] or None]
                               for entry in traceback.extract_tb(tb)[1:]]
        record['namespace'] = None if namespace is None else describe_namespace(namespace)
        # Python 2 keeps a failed module registered: is the record's
        # namespace its own?
        registered = sys.modules.get(name)
        record['namespace_registered'] = registered is not None and vars(registered) is namespace
        del tb, namespace, registered
        if PY2:
            sys.exc_clear()
    else:
        record['error'] = None
        record['namespace'] = describe_namespace(vars(module))
    record['registered'] = name in sys.modules
    attempts.append(record)
    return record


def note(key, value):
    """Lets a case's script report a fact of its own."""
    notes[key] = value


notes = {}
sys.argv = case['argv']
# The built-in module under one name for either interpreter's cases.
builtins = sys.modules['__builtin__' if PY2 else 'builtins']
scope = {'attempt': attempt, 'note': note, 'builtins': builtins, '__name__': '__case__'}
try:
    exec(case.get('prelude', ''), scope)
    exec(case.get('script') or 'attempt()', scope)
finally:
    with open(report_path, 'w') as report_file:
        json.dump({'attempts': attempts, 'notes': notes}, report_file)
