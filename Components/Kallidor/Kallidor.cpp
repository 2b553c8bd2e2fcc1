// The exported functions of libkallidor.so are added with the library's own code.
