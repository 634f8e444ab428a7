Window Main 128, 96
  Control Surface1 As SpriteSurface 0, 0, 128, 96
End Window
Dim gi As Integer = -5
Dim gd As Double
Dim gb As Boolean
Dim gs As String
Dim gp As Picture
Dim gsp As Sprite
Dim ga(2) As Integer
Dim gsa(3) As Sprite
Const Limit = 30
Function Twice(n As Integer) As Integer
  Return n * 2
End Function
Function Make(w As Integer) As Picture
  Dim p As Picture = New Picture(1 + w Mod 20, 3)
  Return p
End Function
Sub Touch(s As Sprite)
  If Not s Is Nothing Then s.X = s.X + 1
End Sub
Sub Main_Open()
  If gsp Is Nothing Then
    ga((Surface1.ScrollX + (ga(&h7F) Mod gi))) = (ga(Len(gs)) + &h0F)
    gsp.Close
    gsa((Floor(gd) Mod Abs(gi))) = gsp
  ElseIf False Then
  Else
    gd = Sqr(Abs(Sqr(Abs(Sin((gi * gi))))))
  End If
  Surface1.Scroll 1, 0
  gs = "t8"
  Dim g0 As Graphics = Make(3).Graphics
  g0.ForeColor = (Abs(1) \ (gi Mod 36669))
  g0.FillRect Floor(Sin(gi)), 0, 2, 2
  g0.Pixel(1, 1) = g0.Pixel(ga(Abs(77888)), 0)
End Sub
Function Summary() As String
  Return gs & Str(gi)
End Function
