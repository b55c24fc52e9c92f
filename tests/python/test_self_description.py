"""The module describes itself: its version is the headers', every function has a docstring
and a signature inspect reads, with types, and the shipped stubs say the same."""

import ast
import inspect
import os
import re

import wtivnodes

from conftest import SOURCE_DIR

PUBLIC = sorted(n for n in dir(wtivnodes) if not n.startswith("_") and n != "__version__")
STUBS = os.path.join(SOURCE_DIR, "python", "wtivnodes.pyi")


def test_version_is_the_headers():
    with open(os.path.join(SOURCE_DIR, "startup", "include", "wtivnodes", "wtivnodes.h")) as f:
        header = re.search(r'#define WTIVNODES_VERSION_STRING "(.*)"', f.read()).group(1)
    assert wtivnodes.__version__ == header


def test_every_function_has_a_docstring_and_a_typed_signature():
    assert len(PUBLIC) >= 28, PUBLIC
    for name in PUBLIC:
        f = getattr(wtivnodes, name)
        assert callable(f), name
        assert f.__doc__ and len(f.__doc__) > 20 and "(" not in f.__doc__.split("\n")[0][:len(name) + 1], name
        sig = inspect.signature(f)
        assert sig.return_annotation is not inspect.Signature.empty, name
        for p in sig.parameters.values():
            assert p.annotation not in (inspect.Parameter.empty, "handle"), (name, p)
    render = inspect.signature(wtivnodes.render)
    assert list(render.parameters) == ["root", "width", "height", "samples", "background",
                                       "view_all", "transparent"]
    assert render.parameters["width"].default == 640
    assert render.parameters["background"].default == (0, 0, 0)
    assert render.parameters["root"].annotation == "pivy.coin.SoNode"


def test_keywords_and_defaults_work_through_the_signatures():
    # The signatures are those the functions take: every keyword they name is accepted.
    sig = inspect.signature(wtivnodes.render)
    bound = sig.bind(wtivnodes.text_graph(string="a"), width=4, height=4, view_all=True)
    assert wtivnodes.render(*bound.args, **bound.kwargs).startswith(b"\x89PNG")


def stub_functions():
    with open(STUBS) as f:
        tree = ast.parse(f.read())
    return {node.name: node for node in tree.body if isinstance(node, ast.FunctionDef)}, tree


def test_the_stubs_name_every_function_with_its_signature():
    functions, tree = stub_functions()
    assert sorted(functions) == PUBLIC
    assert any(isinstance(n, ast.AnnAssign) and n.target.id == "__version__" for n in tree.body)
    for name, node in functions.items():
        sig = inspect.signature(getattr(wtivnodes, name))
        a = node.args
        stub = [(p.arg, ast.unparse(p.annotation)) for p in a.args]
        if a.kwarg:
            stub.append(("**" + a.kwarg.arg, None))
        live = [(("**" if p.kind is p.VAR_KEYWORD else "") + p.name,
                 None if p.kind is p.VAR_KEYWORD else p.annotation)
                for p in sig.parameters.values()]
        assert stub == live, name
        defaults = [ast.literal_eval(d) for d in a.defaults]
        assert defaults == [p.default for p in sig.parameters.values()
                            if p.default is not p.empty], name
        assert ast.unparse(node.returns) == sig.return_annotation, name
        assert ast.get_docstring(node), name


def test_the_module_docstring_names_the_factories():
    for word in ["text_graph()", "multi_button()", "is_text_graph()", "pivy"]:
        assert word in wtivnodes.__doc__
