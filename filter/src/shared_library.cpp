// The shared library's own translation unit. Everything it exports comes
// from nolvo_filter, linked whole; the runtime below it is linked as needed.
