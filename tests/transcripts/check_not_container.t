# A file that is no container is not checked: status 2, and why on
# standard error.
setup: printf 'PK\003\004 a zip file' > archive.zip
args: --check archive.zip
status: 2
--- input
--- output
--- stderr
tessaravault: archive.zip is not a container
