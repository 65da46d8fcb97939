POST
/System/Blockbout/RacerReport.php
application/x-www-form-urlencoded
DeviceID=dev.Lead&PlayerName=Lead%2520Racer&FaceData=-1%2c7%2c14%2c-1%2c28%2c35%2c-1%2c49%2c56%2c-1%2c70%2c77%2c-1%2c91%2c98%2c-1%2c112%2c119%2c-1%2c133%2c140%2c-1%2c10%2c17%2c-1%2c31%2c38%2c-1%2c52%2c59%2c-1%2c73%2c80%2c-1%2c94%2c101%2c-1%2c115%2c122%2c-1%2c136%2c143%2c-1%2c13%2c20%2c-1%2c34%2c41%2c-1%2c55%2c62%2c-1%2c76%2c83%2c-1%2c97%2c104%2c-1%2c118%2c125%2c-1%2c139%2c2%2c-1