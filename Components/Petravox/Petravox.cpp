// The exported functions of libpetravox.so are added with the library's own code.
