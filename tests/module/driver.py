"""Runs one case in a fresh interpreter: python2.7 driver.py CASE REPORT.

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


def plain(value):
    """JSON gives unicode; the case meant byte strings."""
    if isinstance(value, unicode):
        return value.encode('utf-8')
    if isinstance(value, list):
        return [plain(item) for item in value]
    if isinstance(value, dict):
        return dict((plain(key), plain(item)) for key, item in value.items())
    return value


with open(case_path) as case_file:
    case = plain(json.load(case_file))

attempts = []


def describe(value):
    """A comparable text of a namespace value: a module by its name (and
    whether it is the one the interpreter has registered), else its repr."""
    if type(value) is type(sys):
        registered = sys.modules.get(value.__name__) is value
        return '<module %s%s>' % (value.__name__, '' if registered else ' (unregistered)')
    return repr(value)


def describe_namespace(namespace):
    return dict((key, describe(value)) for key, value in namespace.items())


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
        # The first entry is this function's own line.
        record['traceback'] = [list(entry) for entry in traceback.extract_tb(tb)[1:]]
        record['namespace'] = None if namespace is None else describe_namespace(namespace)
        # A failed module stays registered: is the record's namespace its own?
        registered = sys.modules.get(name)
        record['namespace_registered'] = registered is not None and vars(registered) is namespace
        del tb, namespace, registered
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
scope = {'attempt': attempt, 'note': note, '__name__': '__case__'}
try:
    exec(case.get('prelude', ''), scope)
    exec(case.get('script') or 'attempt()', scope)
finally:
    with open(report_path, 'w') as report_file:
        json.dump({'attempts': attempts, 'notes': notes}, report_file)
