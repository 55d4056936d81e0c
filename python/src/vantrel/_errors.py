"""Exceptions for the library's result codes."""

RESULT_OK = 0
RESULT_NO_MEMORY = -10001
RESULT_UNSUPPORTED = -10002
RESULT_NEED_MORE_INPUT = -10003
RESULT_INVALID_PARAM = -10007
RESULT_BUFFER_TOO_SMALL = -10008

_NAMES = {
    RESULT_OK: "RESULT_OK",
    RESULT_NO_MEMORY: "RESULT_NO_MEMORY",
    RESULT_UNSUPPORTED: "RESULT_UNSUPPORTED",
    RESULT_NEED_MORE_INPUT: "RESULT_NEED_MORE_INPUT",
    RESULT_INVALID_PARAM: "RESULT_INVALID_PARAM",
    RESULT_BUFFER_TOO_SMALL: "RESULT_BUFFER_TOO_SMALL",
}


class VantrelError(Exception):
    """The library refused a call.  ``code`` is its result code, ``name`` the
    code's name (``"RESULT_UNSUPPORTED"``), ``function`` the C function."""

    def __init__(self, function: str, code: int):
        self.function = function
        self.code = code
        self.name = _NAMES.get(code, "RESULT_UNKNOWN")
        super().__init__(f"{function}: {self.name} ({code})")


class UnsupportedError(VantrelError):
    """RESULT_UNSUPPORTED: a format, geometry or operation the library does not handle."""


class InvalidParamError(VantrelError, ValueError):
    """RESULT_INVALID_PARAM: an argument the library's checks refused."""


class BufferTooSmallError(VantrelError, ValueError):
    """RESULT_BUFFER_TOO_SMALL."""


class NoMemoryError(VantrelError, MemoryError):
    """RESULT_NO_MEMORY: the library could not allocate; nothing was written."""


class NeedMoreInputError(VantrelError):
    """RESULT_NEED_MORE_INPUT where an answer was required."""


_CLASSES = {
    RESULT_NO_MEMORY: NoMemoryError,
    RESULT_UNSUPPORTED: UnsupportedError,
    RESULT_NEED_MORE_INPUT: NeedMoreInputError,
    RESULT_INVALID_PARAM: InvalidParamError,
    RESULT_BUFFER_TOO_SMALL: BufferTooSmallError,
}


def from_result(function: str, code: int) -> VantrelError:
    return _CLASSES.get(code, VantrelError)(function, code)


def result_name(code: int) -> str:
    return _NAMES.get(code, "RESULT_UNKNOWN")
