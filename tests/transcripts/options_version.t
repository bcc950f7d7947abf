# --version prints the name and version that the banner and the package
# carry, and ends with status 0.
args: --version
--- input
new x.zoz
--- output
Tessaravault kern 1.09
