"""The exceptions and the warning category of the package."""


class KolveValueError(ValueError):
    """A value the library refuses (a latitude outside -90 to 90, a year out
    of range, a number that is not finite, ...).

    Attributes
    ----------
    function : str
        The function called (``"field"``, ...).
    argument : str or None
        The argument holding the value, when known.
    index : tuple of int or None
        The first offending point, as an index into the broadcast shape of
        the point arguments (``()`` for a call on scalars, whose message
        then names the argument without an index); None for an error of the
        call's settings.
    reason : str
        The library's own message.
    """

    def __init__(self, function, argument, index, reason):
        self.function = function
        self.argument = argument
        self.index = index
        self.reason = reason
        super().__init__(self._text())

    def _text(self):
        # A scalar call has the index (): its argument is named without one.
        where = ""
        if self.argument is not None and self.index:
            where = f"{self.argument}[{', '.join(str(i) for i in self.index)}]: "
        elif self.argument is not None:
            where = f"{self.argument}: "
        elif self.index:
            where = f"point [{', '.join(str(i) for i in self.index)}]: "
        return f"kolve.{self.function}: {where}{self.reason}"

    def __reduce__(self):
        return (type(self), (self.function, self.argument, self.index, self.reason))


class DataFileError(OSError):
    """A data file (field-model coefficients, KOLVE coefficients) that is
    missing or cannot be read; the message names the file, the record and
    the cause."""


class KolveWarning(UserWarning):
    """A notice of the library: a year outside a model's range computed by
    extrapolation or clamping, a warning of the CGM field-line tracing, an
    hour far from the time of validity."""
